#pragma once
// How the chat panel turns an answer of the model into the HTML its page shows. The Markdown is
// rendered with cmark-gfm and its table extension; markup written in the answer (a <script>, an
// event attribute, a stray <form>) is shown as the text it is, never as live markup. The
// answer's special tags (the file button, the quick reply, the request to attach files again, the
// compression note) are taken out first and put back as empty elements of the class "chat-tag"
// whose data attributes (escaped) hold what the page needs to build them. Code blocks are
// highlighted here with the editor's highlighters into spans of the classes "t-<language>-<style>",
// which the page colours with the CSS variables the panel sets from the editor's styles; each block
// is a div of the class "code-block" with its language (and a file name, when the fence names one)
// for the page's buttons.
#include <QString>

// The HTML of an answer (complete or partial) in Markdown.
QString RenderChatAnswer(const QString& Markdown);

// One code block: the escaped code in highlighted spans, without the surrounding elements. The
// language of a fence ("php", "html", "css", "javascript", "js" ...); an unknown one, or a
// program without highlighters, gives the escaped code alone.
QString HighlightChatCode(const QString& Code, const QString& Language);

// The variable key of a fence's language ("php", "html", "css", "javascript"), empty when the
// editor's styles do not cover it.
QString ChatCodeStyleKey(const QString& Language);

// Reads the rules of the highlighters code blocks use, so that the first answer does not wait for
// them.
void PrepareChatHighlighters();
