// libFuzzer entry point for the RTF reader (built with clang only). The input is read both as
// 8-bit RTF text and as the UTF-16 stream the reader takes; nothing it holds may crash the
// reader, make it run on or make it keep more than a small multiple of the input.
//
//     cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
//         -DCORVEL_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
//     cmake --build build-fuzz --target rtf-fuzzer
//     build-fuzz/bin/rtf-fuzzer -max_len=65536 editor/model/tests/fixtures/rtf
#include "editor/model/easyrtfimport.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    qint64 produced = 0;
    auto count = [&](TCustomEasyImporter*, const QString& S, const TCustomEasyEditorAttributes*,
                     const TCustomEasyParagraph*,
                     const TCustomEasyEditorObject*) { produced += S.size() + 1; };
    {
        TEasyRtfImporter reader;
        reader.SetOnParseText(count);
        const QString text = QString::fromLatin1(bytes);
        reader.ParseString(text);
        if (reader.TokensRead() > 3 * text.size() + 4 || produced > 8 * text.size() + 16)
            std::abort();
    }
    {
        TEasyRtfImporter reader;
        reader.SetOnParseText(count);
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        reader.IsValidStream(buffer);
        reader.ParseStream(buffer);
    }
    return 0;
}
