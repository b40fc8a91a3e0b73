/*
 * Builds the HTML pages for Markdown and style sheets. Markdown is rendered by cmark inside a
 * per-thread memory arena, its block tags are given source line numbers on request, and
 * BuildMarkdownPreviewPage puts a styled page around the result. A style sheet is shown either on
 * a page with a sample element per rule or inside an existing page, in place of the link that
 * loads it. Spare memory chunks outlive a conversion and are shared by later ones on the
 * application's thread.
 */
#include "preview/previewpages.h"

#include "language/markuptags.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// ---- Markdown -----------------------------------------------------------------------------------

namespace {
bool IsBreak(QChar C) {
    return C == u'\n' || C == u'\r';
}
} // namespace

// Lines receives the number of line feeds cut off, so a line of the result plus Lines is its line
// in Text. For "---\na: 1\n---\n\nText" the result is "Text" and Lines is 4.
QString StripYamlFrontMatter(const QString& Text, int& Lines) {
    Lines = 0;
    const int n = int(Text.size());
    // The opening line must be exactly three hyphens: "----" or "--- x" is ordinary Markdown.
    if (n <= 3 || !Text.startsWith(QLatin1String("---")) || !IsBreak(Text[3]))
        return Text;
    // 0-based from here: the first line after the opening one.
    int p = 3;
    // Steps over both characters of a CR LF pair, and over blank lines after the opening.
    while (p < n && IsBreak(Text[p]))
        ++p;
    for (; p <= n - 3; ++p) {
        // The closing mark counts only at the start of a line and with nothing after it, so "---"
        // inside a value does not end the block.
        if (p > 0 && !IsBreak(Text[p - 1]))
            continue;
        const QStringView three = QStringView(Text).mid(p, 3);
        if (three != u"---" && three != u"...")
            continue;
        if (p + 3 < n && !IsBreak(Text[p + 3]))
            continue;
        int end = p + 3;
        // Counting line feeds alone makes a CR LF pair one line.
        Lines = int(QStringView(Text).left(end).count(u'\n'));
        while (end < n && IsBreak(Text[end])) {
            if (Text[end] == u'\n')
                ++Lines;
            ++end;
        }
        return Text.mid(end);
    }
    // No closing line was found, so the text is no front matter: it is returned whole and Lines is
    // still 0.
    return Text;
}

namespace {
// The blocks whose start tag names their source line.
bool TakesSourceLine(QByteArrayView Tag) {
    if (Tag == "p" || Tag == "li" || Tag == "blockquote")
        return true;
    // Accepts h1 to h6; "hr" has the same length but fails the digit test.
    return Tag.size() == 2 && Tag[0] == 'h' && Tag[1] >= '1' && Tag[1] <= '6';
}

// cmark's HTML with source positions: data-sourcepos="L:C-L:C" on block start tags only. Raw
// HTML is never passed through here (it is replaced by a comment) and text has its quotes
// escaped, so the attribute occurs in the renderer's own tags alone. It becomes
// data-source-line="L" on the five blocks and goes from every other tag.
QString RewriteSourcePositions(QByteArrayView Html) {
    // The leading blank belongs to the match, so dropping the attribute leaves a tidy tag. <p
    // data-sourcepos="3:1-4:9"> becomes <p data-source-line="3">, and <ul
    // data-sourcepos="1:1-2:5"> becomes <ul>.
    static const QByteArray attr = QByteArrayLiteral(" data-sourcepos=\"");
    QByteArray out;
    out.reserve(Html.size());
    // Everything before this offset has been written to out or deliberately dropped.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Html.indexOf(attr, from);
        if (at < 0)
            break;
        // The tag name: back to its "<".
        const qsizetype lt = Html.lastIndexOf('<', at);
        // All text between "<" and the attribute is taken as the name, so a block is recognised
        // only when the attribute directly follows its name.
        const QByteArrayView tag = lt < 0 ? QByteArrayView() : Html.sliced(lt + 1, at - lt - 1);
        out.append(Html.constData() + from, at - from);
        const qsizetype valueStart = at + attr.size();
        const qsizetype quote = Html.indexOf('"', valueStart);
        if (quote < 0) {
            // With no closing quote the rest, attribute included, is copied unchanged by the final
            // append.
            from = at;
            break;
        }
        if (TakesSourceLine(tag)) {
            const QByteArrayView value = Html.sliced(valueStart, quote - valueStart);
            const qsizetype colon = value.indexOf(':');
            out.append(" data-source-line=\"");
            out.append(colon < 0 ? value : value.first(colon));
            out.append('"');
        }
        from = quote + 1;
    }
    out.append(Html.constData() + from, Html.size() - from);
    return QString::fromUtf8(out);
}
} // namespace

namespace {
// cmark builds one small heap block per node and string piece and frees them one by one; on a
// large document that costs as much as the parsing. Everything one conversion allocates comes
// from this arena instead and goes at once when the conversion ends. cmark's allocator has no
// context pointer, so the arena in use is per thread.
class TMarkdownArena {
public:
    // One arena at a time per thread: a second would take over Current and leave it null at its
    // end, while the callbacks use Current without testing it.
    TMarkdownArena() { Current = this; }
    ~TMarkdownArena();
    // A copy would free the same chunks twice.
    TMarkdownArena(const TMarkdownArena&) = delete;
    TMarkdownArena& operator=(const TMarkdownArena&) = delete;

    static cmark_mem* Allocator() {
        // Threads can share this table, since the functions in it reach the arena through the
        // thread-local Current.
        static cmark_mem mem = {&Calloc, &Realloc, &Free};
        return &mem;
    }

    static constexpr std::size_t ChunkSize = std::size_t(1) << 20;

private:
    static constexpr std::size_t Align = 16;
    // Each block is preceded by its size, so realloc knows how much to copy, and by the number
    // of its own chunk when it has one.
    struct THeader {
        std::size_t Size;
        std::size_t Chunk;
    };
    // The header takes a full alignment step, so the memory after it is aligned like the block's
    // start.
    static constexpr std::size_t Header = Align;
    static_assert(sizeof(THeader) <= Header);
    static THeader& BlockHeader(char* Start) { return *reinterpret_cast<THeader*>(Start); }
    // 1 and 16 give 16, 17 gives 32. The mask works because Align is a power of two.
    static std::size_t Round(std::size_t N) { return (N + Align - 1) & ~(Align - 1); }
    static char* Allocate(std::size_t Size) {
        char* chunk = static_cast<char*>(std::malloc(Size));
        if (!chunk)
            std::abort(); // what cmark's own allocator does when memory runs out
        return chunk;
    }

    void* Take(std::size_t N);
    void* Grow(void* Ptr, std::size_t N);

    static void* Calloc(std::size_t Count, std::size_t Size) {
        // Limiting the product to half the range also leaves room for the header and rounding that
        // Take adds.
        if (Size && Count > std::numeric_limits<std::size_t>::max() / 2 / Size)
            std::abort();
        void* p = Current->Take(Count * Size);
        // Needed even for untouched blocks, as a reused chunk still holds data of an earlier
        // conversion.
        std::memset(p, 0, Count * Size);
        return p;
    }
    static void* Realloc(void* Ptr, std::size_t Size) { return Current->Grow(Ptr, Size); }
    // Nothing is given back singly; the destructor releases the whole arena.
    static void Free(void*) {}

    static thread_local TMarkdownArena* Current;
    std::vector<char*> Chunks; // ChunkSize each
    std::vector<char*> Big;    // blocks too big for a chunk
    // Next is the first free byte of the current chunk and Room the number of bytes left behind
    // it.
    char* Next = nullptr;
    std::size_t Room = 0;
    // The address handed out for the newest small block, the one block Grow can extend in its
    // chunk.
    char* Last = nullptr;
};
thread_local TMarkdownArena* TMarkdownArena::Current = nullptr;

// The chunks of the last conversion, kept a little while: the preview converts the same document
// again and again while the user types, and fresh pages from the system cost as much as the
// allocations saved. Kept only on the application's own thread, where a timer can let them go.
struct TSpareChunks {
    std::vector<char*> Chunks;
    // The timer is a child of the application and goes with it; the QPointer then reads null.
    QPointer<QTimer> Release;
    void FreeAll() {
        for (char* chunk : Chunks)
            std::free(chunk);
        Chunks.clear();
    }
    ~TSpareChunks() { FreeAll(); }
};
thread_local TSpareChunks SpareChunks;
constexpr int SpareChunksKeptMs = 10000;
// With chunks of 1 MiB this keeps at most 64 MiB.
constexpr std::size_t SpareChunksMax = 64;

TMarkdownArena::~TMarkdownArena() {
    Current = nullptr;
    for (char* chunk : Big)
        std::free(chunk);
    // On another thread, or without an application, the chunks are freed at once.
    QCoreApplication* app = QCoreApplication::instance();
    const bool keep = app && app->thread() == QThread::currentThread();
    for (char* chunk : Chunks) {
        if (keep && SpareChunks.Chunks.size() < SpareChunksMax)
            SpareChunks.Chunks.push_back(chunk);
        else
            std::free(chunk);
    }
    // Spare chunks are collected on the application's thread alone, so other threads leave here
    // and never create a timer.
    if (SpareChunks.Chunks.empty())
        return;
    if (!SpareChunks.Release) {
        SpareChunks.Release = new QTimer(app);
        SpareChunks.Release->setSingleShot(true);
        QObject::connect(SpareChunks.Release, &QTimer::timeout, [] { SpareChunks.FreeAll(); });
    }
    // Starting a running timer restarts it: the chunks go ten seconds after the latest conversion,
    // so they survive steady typing.
    SpareChunks.Release->start(SpareChunksKeptMs);
}

void* TMarkdownArena::Take(std::size_t N) {
    // A request of 100 bytes is rounded to 112 and takes 128 with its header.
    const std::size_t need = Header + Round(N);
    if (need > ChunkSize / 4) {
        // A big block (the input, the rendered page) gets memory of its own, which grows in
        // place; the small blocks go on filling the current chunk.
        Big.push_back(Allocate(need));
        // The number stored is the index in Big plus one, the vector having just grown; 0 stays
        // free to mark a block inside a chunk.
        BlockHeader(Big.back()) = {N, Big.size()};
        return Big.back() + Header;
    }
    // What remains of the old chunk is given up. As requests here are at most a quarter chunk,
    // less than that is lost.
    if (need > Room) {
        if (SpareChunks.Chunks.empty()) {
            Next = Allocate(ChunkSize);
        } else {
            Next = SpareChunks.Chunks.back();
            SpareChunks.Chunks.pop_back();
        }
        // Recorded before use, so the destructor finds the chunk, whether new or taken from the
        // spares.
        Chunks.push_back(Next);
        Room = ChunkSize;
    }
    char* block = Next;
    BlockHeader(block) = {N, 0};
    Next += need;
    Room -= need;
    Last = block + Header;
    return Last;
}

void* TMarkdownArena::Grow(void* Ptr, std::size_t N) {
    if (!Ptr)
        return Take(N);
    char* block = static_cast<char*>(Ptr);
    THeader& head = BlockHeader(block - Header);
    if (head.Chunk) {
        // A reference into Big, so that the entry follows when realloc moves the block; otherwise
        // the destructor would free the old address.
        char*& own = Big[head.Chunk - 1];
        char* grown = static_cast<char*>(std::realloc(own, Header + Round(N)));
        if (!grown)
            std::abort();
        own = grown;
        // head may point to released memory after realloc, so the size is written through the new
        // address. The chunk number was copied along with the header.
        BlockHeader(grown).Size = N;
        return grown + Header;
    }
    // A block of 20 bytes occupies 32 and can grow to 30 where it is. The larger size is kept on
    // shrinking, so a later move still copies all that was ever in use.
    if (N <= Round(head.Size)) {
        head.Size = std::max(head.Size, N);
        return Ptr;
    }
    // The newest small block grows where it stands while the chunk has room.
    const std::size_t more = Round(N) - Round(head.Size);
    // N exceeds the rounded old size here, so the unsigned difference cannot wrap. Past a quarter
    // chunk the block is moved by Take into memory of its own.
    if (block == Last && more <= Room && Header + Round(N) <= ChunkSize / 4) {
        Next += more;
        Room -= more;
        head.Size = N;
        return Ptr;
    }
    // The old block is not freed, so Ptr remains readable after Take; its space is unused until
    // the arena ends.
    const std::size_t old = head.Size;
    void* moved = Take(N);
    std::memcpy(moved, Ptr, old);
    return moved;
}
} // namespace

// Returns an empty string when cmark delivers no tree or no text. The calls to free the parser,
// tree and text are absent on purpose: the arena releases them on each way out.
QString TCommonMarkProcessorLineNumbers::process(const QString& Markdown) const {
    int options = CMARK_OPT_DEFAULT;
    if (IncludeLineNumbers)
        options |= CMARK_OPT_SOURCEPOS;
    // Without this option cmark leaves out raw HTML and links with schemes such as javascript:.
    if (AllowUnsafe)
        options |= CMARK_OPT_UNSAFE;
    const QByteArray source = Markdown.toUtf8();
    TMarkdownArena arena; // owns the parser, the tree and the rendered text
    cmark_parser* parser = cmark_parser_new_with_mem(options, TMarkdownArena::Allocator());
    cmark_parser_feed(parser, source.constData(), std::size_t(source.size()));
    cmark_node* document = cmark_parser_finish(parser);
    if (!document)
        return QString();
    const char* html = cmark_render_html(document, options);
    if (!html)
        return QString();
    // A view of arena memory. Both ways of returning copy it into a QString before the arena is
    // destroyed.
    const QByteArrayView bytes(html, qsizetype(std::strlen(html)));
    return IncludeLineNumbers ? RewriteSourcePositions(bytes) : QString::fromUtf8(bytes);
}

// Red is in the lowest byte and blue in the third: 0x336699 gives "#996633".
QString ColorToHtmlHex(int Color) {
    const uint c = uint(Color);
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString BuildMarkdownPreviewPage(const QString& Html, const TMarkdownPageColors& Colors) {
    const QString bg = ColorToHtmlHex(Colors.Background);
    const QString fg = ColorToHtmlHex(Colors.Text);
    // The same byte order in decimal, for rgba(): 0x336699 gives "153,102,51". Borders and shades
    // are thus the text colour at low opacity and suit dark and light pages.
    const uint t = uint(Colors.Text);
    const QString rgb =
        QStringLiteral("%1,%2,%3").arg(t & 0xFF).arg((t >> 8) & 0xFF).arg((t >> 16) & 0xFF);
    const QString link = Colors.Dark ? QStringLiteral("#4db8ff") : QStringLiteral("#0366d6");
    const QString hl = ColorToHtmlHex(Colors.Highlight);
    // Html is a row of its own and is not passed through arg, so a "%1" in the document stays as
    // written. It is inserted unescaped, being markup already.
    const QStringList rows = {
        QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                       "<title>Markdown Preview</title>\r\n<style>\r\nbody { font-family: "
                       "-apple-system, BlinkMacSystemFont, \"Segoe UI\", Helvetica, Arial, "
                       "sans-serif; font-size: 16px; line-height: 1.6; padding: 20px; "
                       "max-width: 900px; margin: 0 auto; background-color: ") +
            bg + QStringLiteral("; color: ") + fg + QStringLiteral("; }"),
        QStringLiteral("h1, h2, h3, h4, h5, h6 { margin-top: 24px; margin-bottom: 16px; "
                       "font-weight: 600; }"),
        QStringLiteral("h1 { font-size: 2em; border-bottom: 1px solid rgba(%1, 0.2); "
                       "padding-bottom: .3em; }")
            .arg(rgb),
        QStringLiteral("h2 { font-size: 1.5em; border-bottom: 1px solid rgba(%1, 0.2); "
                       "padding-bottom: .3em; }")
            .arg(rgb),
        QStringLiteral("h3 { font-size: 1.25em; }"),
        QStringLiteral("code { background-color: rgba(%1, 0.07); padding: 0.2em 0.4em; "
                       "border-radius: 3px; font-family: Consolas, \"Courier New\", monospace; "
                       "font-size: 85%; }")
            .arg(rgb),
        QStringLiteral("pre { background-color: rgba(%1, 0.05); padding: 16px; overflow: auto; "
                       "border-radius: 3px; }")
            .arg(rgb),
        QStringLiteral("pre code { background-color: transparent; padding: 0; }"),
        QStringLiteral("blockquote { padding: 0 1em; color: rgba(%1, 0.7); border-left: 0.25em "
                       "solid rgba(%1, 0.3); margin: 0; }")
            .arg(rgb),
        QStringLiteral("table { border-collapse: collapse; width: 100%; }"),
        QStringLiteral("table, th, td { border: 1px solid rgba(%1, 0.2); }").arg(rgb),
        QStringLiteral("th, td { padding: 6px 13px; }"),
        QStringLiteral("th { background-color: rgba(%1, 0.05); font-weight: 600; }").arg(rgb),
        QStringLiteral("tr:nth-child(even) { background-color: rgba(%1, 0.03); }").arg(rgb),
        QStringLiteral("ul, ol { padding-left: 2em; }"),
        QStringLiteral("a { color: ") + link + QStringLiteral("; text-decoration: none; }"),
        QStringLiteral("a:hover { text-decoration: underline; }"),
        QStringLiteral("img { max-width: 100%; }"),
        QStringLiteral("hr { height: 0.25em; padding: 0; margin: 24px 0; background-color: "
                       "rgba(%1, 0.2); border: 0; }")
            .arg(rgb),
        QStringLiteral(".lw-markdown-highlight { background-color: ") + hl +
            QStringLiteral(" !important; transition: background-color 0.3s ease; }"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body class=\"lw-markdown-preview\">"),
        Html,
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    };
    return rows.join(QStringLiteral("\r\n"));
}

// ---- style sheets -------------------------------------------------------------------------------

namespace {
// Text for an element's content or an attribute value: nothing in it is markup.
QString Escaped(const QString& Text) {
    QString s = Text.toHtmlEscaped();
    // toHtmlEscaped leaves the apostrophe alone. Replacing it afterwards keeps the "&" of the new
    // entity from being escaped again.
    s.replace(u'\'', QLatin1String("&#39;"));
    return s;
}

// An element name a page may hold: a letter, then letters, digits and hyphens.
bool IsValidTagName(const QString& Name) {
    // Tag names are written into the page unescaped, so this pattern decides what may stand there;
    // a name it refuses is shown as a div.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
    return valid.match(Name).hasMatch();
}
} // namespace

// Builds nested HTML that the selector would match, one part per recursion level, with the
// selector's own text in the innermost or last element. For "div p" the p goes inside the div;
// where a part carries "+", as in "h1 + p", an empty h1 is followed by the p.
QString BuildSelectorSample(const QString& SelectorText, const TCSSSelectorParts& Parts, int Depth,
                            const QString& ProgramFolder) {
    QString result;
    // A Depth past the last part yields an empty string, which ends the recursion and makes the
    // part before it the one that shows the text.
    if (Depth >= 0 && Depth < int(Parts.size())) {
        const TCSSSelectorPart& part = Parts[std::size_t(Depth)];
        // The inline style outranks an ordinary position in the rule, so a fixed or absolute
        // sample stays in its place in the list.
        QString attr = QStringLiteral(" style=\"position: static;\"");
        if (!part.ClassNames.isEmpty())
            attr += QStringLiteral(" class=\"") + Escaped(part.ClassNames.join(u' ')) + u'"';
        if (!part.ID.isEmpty())
            attr += QStringLiteral(" id=\"") + Escaped(part.ID) + u'"';
        // inner is placed within this element and after behind it. With any other relation both
        // stay empty and this part is treated as the last.
        QString inner, after;
        const QString& r = part.Relation;
        if (r == QLatin1String(">") || r.isEmpty())
            inner = BuildSelectorSample(SelectorText, Parts, Depth + 1, ProgramFolder);
        else if (r == QLatin1String("+") || r == QLatin1String("~"))
            after = BuildSelectorSample(SelectorText, Parts, Depth + 1, ProgramFolder);
        QString t = part.TagName.toLower();
        if (t != QLatin1String("*") && !IsValidTagName(t))
            t.clear();
        const QString s = Escaped(SelectorText);
        if (!inner.isEmpty() || !after.isEmpty()) {
            if (t.isEmpty() || t == QLatin1String("*"))
                t = QStringLiteral("div");
            result = u'<' + t + attr + u'>' + inner + QStringLiteral("</") + t + u'>' + after;
        } else if (t == QLatin1String("body") || t == QLatin1String("html") ||
                   t == QLatin1String("applet")) {
            // These get no sample of their own; the page's own html and body elements already take
            // such rules.
            result.clear();
        } else if (t == QLatin1String("img")) {
            const QString src =
                QUrl::fromLocalFile(ProgramFolder + QStringLiteral("data/resources/preview.png"))
                    .toString(QUrl::FullyEncoded);
            result = QStringLiteral("<img src=\"") + Escaped(src) + u'"' + attr +
                     QStringLiteral("> ") + s;
        } else if (t == QLatin1String("input")) {
            result = QStringLiteral("<input value=\"") + s + u'"' + attr + u'>';
        } else if (t == QLatin1String("select")) {
            result = QStringLiteral("<select") + attr + QStringLiteral("><option>") + s +
                     QStringLiteral("</option></select>");
        } else if (t == QLatin1String("option")) {
            // The attributes go on the option, not on the select around it, as the rule is aimed
            // at the option. The same holds for the table and list wrappers below.
            result = QStringLiteral("<select><option") + attr + u'>' + s +
                     QStringLiteral("</option></select>");
        } else if (t == QLatin1String("textarea")) {
            result = QStringLiteral("<textarea") + attr + u'>' + s + QStringLiteral("</textarea>");
        } else if (t == QLatin1String("table")) {
            result = QStringLiteral("<table") + attr + QStringLiteral("><tr><td>") + s +
                     QStringLiteral("</td></tr></table>");
        } else if (t == QLatin1String("tr")) {
            // An HTML parser drops a tr that stands outside a table, so the sample brings one
            // along.
            result = QStringLiteral("<table><tr") + attr + QStringLiteral("><td>") + s +
                     QStringLiteral("</td></tr></table>");
        } else if (t == QLatin1String("td") || t == QLatin1String("th")) {
            result = QStringLiteral("<table><tr><") + t + attr + u'>' + s + QStringLiteral("</") +
                     t + QStringLiteral("></tr></table>");
        } else if (t == QLatin1String("ul") || t == QLatin1String("ol")) {
            result = u'<' + t + attr + QStringLiteral("><li>") + s + QStringLiteral("</li></") + t +
                     u'>';
        } else if (t == QLatin1String("li")) {
            result = QStringLiteral("<ul><li") + attr + u'>' + s + QStringLiteral("</li></ul>");
        } else if (t == QLatin1String("a")) {
            result = QStringLiteral("<a href=\"https://example.com/\" target=\"_blank\"") + attr +
                     u'>' + s + QStringLiteral("</a>");
        } else if (t == QLatin1String("hr")) {
            result = QStringLiteral("<hr") + attr + u'>';
        } else if (t.isEmpty() || t == QLatin1String("*")) {
            result = QStringLiteral("<div") + attr + u'>' + s + QStringLiteral("</div>\r\n");
        } else {
            result = u'<' + t + attr + u'>' + s + QStringLiteral("</") + t + u'>';
        }
    }
    // Added by the outermost call, once per selector, so that a floating sample does not run into
    // the next.
    if (Depth == 0)
        result += QStringLiteral("<br style=\"clear: both\">\r\n");
    return result;
}

QString BuildStylesheetSamplePage(const QString& StyleSheet, const QString& ProgramFolder) {
    TStyleSelectors rules;
    ParseStyleSheet(StyleSheet, true, rules);
    QString body;
    for (int i = 0; i < int(rules.size()); ++i) {
        const QString& selector = rules[std::size_t(i)].Name;
        TCSSSelectorParts parts;
        ParseCssSelector(selector, parts);
        // The anchor is the rule's index, the number SyncCssPreviewToSelector puts after "#". It
        // is written even when the rule has no sample, which keeps the numbering complete.
        body += QStringLiteral("<a name=\"%1\"></a>").arg(i) +
                BuildSelectorSample(selector, parts, 0, ProgramFolder);
    }
    return QStringLiteral("<!DOCTYPE html><html><head><title>Preview</title>\r\n"
                          "<style type=\"text/css\"><!--\r\n") +
           StyleSheet + QStringLiteral("\r\n--></style>\r\n</head>\r\n<body>\r\n") + body +
           QStringLiteral("\r\n</body></html>");
}

namespace {
// The last link element of Page that loads StyleFile as a style sheet: its "<" (1-based) and
// length, or false.
bool FindStylesheetLinkTag(const QString& Page, const QString& PageFile, const QString& StyleFile,
                           int& Start, int& Length) {
    const QString target = QDir::cleanPath(QFileInfo(StyleFile).absoluteFilePath());
    // Relative links are resolved against the page: "../css/a.css" in /site/pages/x.html becomes
    // /site/css/a.css.
    const QUrl base = QUrl::fromLocalFile(QFileInfo(PageFile).absoluteFilePath());
    bool found = false;
    int p = 1;
    TMarkupTag tag;
    // An empty match would leave p where it is and repeat for ever, hence the test of the length.
    while (FindNextTag(Page, p, QStringLiteral("link"), tag, false) && tag.Length > 0) {
        QStringList params;
        TTagData data;
        data.TagStart = tag.Position;
        // data refers to params, which must therefore live as long as data is used.
        data.Params = &params;
        if (ParseTagData(Page, data)) {
            const QString rel = GetTagParam(data, QStringLiteral("rel")).trimmed().toLower();
            const QString href = GetTagParam(data, QStringLiteral("href")).trimmed();
            const QUrl url = base.resolved(QUrl(href));
            // rel must be exactly "stylesheet", so "alternate stylesheet" is passed over. A web
            // address is no local file and is skipped too.
            if (rel == QLatin1String("stylesheet") && url.isLocalFile() &&
                QDir::cleanPath(url.toLocalFile()) == target) {
                // The search goes on after a match, and a later one overwrites this.
                Start = tag.Position;
                Length = tag.Length;
                found = true;
            }
        }
        p = tag.Position + tag.Length;
    }
    return found;
}
} // namespace

QString InjectStylesheetIntoPage(const QString& Page, const QString& PageFile,
                                 const QString& StyleSheet, const QString& StyleFile) {
    QString page = Page;
    int start = 0, length = 0;
    // The link is taken out so that the saved file does not apply beside the edited text; rules
    // deleted in the editor would otherwise still show. A name starting with "*" is not looked up
    // as a path.
    if (!StyleFile.startsWith(u'*') &&
        FindStylesheetLinkTag(page, PageFile, StyleFile, start, length))
        page.remove(start - 1, length);
    TMarkupTag head;
    // Searched after the removal, which shifts the positions behind it. They count from 1 and
    // QString from 0, hence the - 1. At the end of the head the sheet comes after those linked
    // there and wins over rules of equal weight.
    if (FindNextTag(page, 1, QStringLiteral("/head"), head, false))
        page.insert(head.Position - 1, QStringLiteral("<style type=\"text/css\"><!--\r\n") +
                                           StyleSheet + QStringLiteral("\r\n--></style>"));
    return page;
}
