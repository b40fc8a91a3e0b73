// A context reply of 1 MB (the shape the engine sends: nested arrays of Base64 strings, with
// the byte framing around it) reassembled from 16 KB pieces and read into the record tree.
// Goal: under 100 ms.
#include "debugger/dbgpprotocol.h"
#include "tests/support/benchgoal.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Grows the XML in whole top-level arrays, testing the size between them, so the result overshoots
// Bytes by up to one array plus the closing tag. One array holds 32 rows of 8 strings, 256 leaves
// in all.
QByteArray ContextReply(qsizetype Bytes) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<response "
                     "xmlns=\"urn:debugger_protocol_v1\" command=\"context_get\" "
                     "transaction_id=\"777\" context=\"0\">";
    // The repeated text is 10 bytes of UTF-8, so five copies make 50 bytes and 68 Base64
    // characters. Its two- and three-byte characters put the UTF-8 check to work on each leaf.
    const QByteArray value = QByteArray("caf\xc3\xa9 \xe2\x82\xac ").repeated(5).toBase64();
    for (int top = 0; xml.size() < Bytes; ++top) {
        const QByteArray name = "$v" + QByteArray::number(top);
        xml += "<property name=\"" + name + "\" fullname=\"" + name +
               "\" type=\"array\" children=\"1\" numchildren=\"32\">";
        for (int row = 0; row < 32; ++row) {
            const QByteArray rowName = name + "[" + QByteArray::number(row) + "]";
            xml += "<property name=\"" + QByteArray::number(row) + "\" fullname=\"" + rowName +
                   "\" type=\"array\" children=\"1\" numchildren=\"8\">";
            for (int cell = 0; cell < 8; ++cell)
                xml += "<property name=\"k" + QByteArray::number(cell) + "\" fullname=\"" +
                       rowName + "[&quot;k" + QByteArray::number(cell) +
                       "&quot;]\" type=\"string\" size=\"45\" encoding=\"base64\"><![CDATA[" +
                       value + "]]></property>";
            xml += "</property>";
        }
        xml += "</property>";
    }
    xml += "</response>";
    // The announced length counts the XML alone, neither of the two NULs, as TDbgpFramer::Next
    // expects.
    return QByteArray::number(xml.size()) + '\0' + xml + '\0';
}

void BM_ContextReplyOfOneMegabyte(benchmark::State& State) {
    // Built before the loop, so making the reply is not part of the measured time.
    const QByteArray stream = ContextReply(1024 * 1024);
    qsizetype items = 0;
    for (auto _ : State) {
        TDbgpFramer framer;
        QByteArray packet;
        // The last piece may be shorter, as mid() stops at the end of the stream. Next() is called
        // once after all pieces are in, so a single call must give the whole packet.
        for (qsizetype at = 0; at < stream.size(); at += 16384)
            framer.Feed(stream.mid(at, 16384));
        if (framer.Next(packet) != TDbgpFramer::frPacket) {
            State.SkipWithError("the reply did not come out whole");
            break;
        }
        TDbgpElement root;
        if (!ParseDbgpPacket(packet, root)) {
            State.SkipWithError("the reply did not parse");
            break;
        }
        const QList<TXDContextItem> tree = DbgpParseProperties(root);
        items = tree.size();
        benchmark::DoNotOptimize(tree);
    }
    State.counters["top-level items"] = double(items);
    State.counters["bytes"] = double(stream.size());
}
BENCHMARK(BM_ContextReplyOfOneMegabyte)->Unit(benchmark::kMillisecond);

} // namespace

// A main of its own, so that the run goes through benchgoal with the limit of 100 for this
// benchmark.
int main(int argc, char** argv) {
    std::printf("goal: a 1 MB context reply read into the record tree in < 100 ms\n");
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({
        {"BM_ContextReplyOfOneMegabyte", "", 100},
    });
}
