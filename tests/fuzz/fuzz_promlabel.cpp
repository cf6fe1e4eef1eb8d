// The label escaping of camlinq-cli export on arbitrary names (UTF-8).
// Properties: the written value is valid UTF-8 with no line break or other
// control character; every backslash starts one of the format's three
// escapes and no double quote stands alone, so a reader ends the value where
// the writer did; read back it is the name with each control character but
// the line feed shown as "?". A camera of that name adds exactly its line to
// each per-camera metric of the exposition.

#include "fuzzcheck.h"

#include "cli/cliprometheus.h"

namespace
{

QString shown(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c != '\n' && c.category() == QChar::Other_Control)
            c = '?';
    return out;
}

// The format's reading of a label value: escapes \\, \" and \n.
bool readBack(const QByteArray& written, QByteArray* value)
{
    for (int i = 0; i < written.size(); ++i) {
        const char c = written.at(i);
        if (c == '"' || c == '\n')
            return false;
        if (c != '\\') {
            *value += c;
            continue;
        }
        if (++i == written.size())
            return false;
        const char e = written.at(i);
        if (e == 'n')
            *value += '\n';
        else if (e == '\\' || e == '"')
            *value += e;
        else
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QByteArray written = CliPrometheus::labelValue(name);
    FUZZ_CHECK(QString::fromUtf8(written).toUtf8() == written);
    for (const char c : written)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    QByteArray value;
    FUZZ_CHECK(readBack(written, &value));
    FUZZ_CHECK(QString::fromUtf8(value) == shown(name));

    CliPrometheus::Export in;
    in.nowMs = 1767513600000;
    in.cameras.insert("00:1a:2b:00:00:21",
                      CliPrometheus::Camera{"00:1a:2b:00:00:21", name, name, name, name, name, in.nowMs});
    in.heard = {"00:1a:2b:00:00:21"};
    const QByteArray text = CliPrometheus::exposition(in);
    // Three per-camera metrics of HELP, TYPE and one sample; problems (2 + 5),
    // duration and export time (3 each).
    FUZZ_CHECK(text.count('\n') == 3 * 3 + 7 + 3 + 3);
    for (const QByteArray& line : text.split('\n'))
        FUZZ_CHECK(line.isEmpty() || line.startsWith("# HELP camlinq_") ||
                   line.startsWith("# TYPE camlinq_") || line.startsWith("camlinq_"));
    return 0;
}
