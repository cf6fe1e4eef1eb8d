/*
 * Parses desktop entry text and turns its Exec value into an argument list. Two layers of escaping
 * are undone in order: parse un-escapes each value as it reads it, then execArguments has
 * splitExec resolve the double quotes and the backslashes inside them. Field codes are expanded
 * only after the split, so a name or path with blanks stays within one argument. execArguments
 * reports failure only by an empty list.
 */
#include "desktopentry.h"

#include <QList>

namespace
{
// Un-escapes a string value: \s \n \t \r \\.
QString unescapeValue(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != '\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // Both characters stay, so \" reaches splitExec intact. A file's \\$ arrives there as
            // \$ and, within quotes, ends up as $.
            out += c;
            out += next;
            break; // left for the Exec quoting rules
        }
    }
    return out;
}

// quoted is set when any part of the word was in quotes: a"b c"d is one quoted word, ab cd.
// execArguments needs it to keep an empty "" and to tell a bare %i from a quoted one.
struct Word {
    QString text;
    bool quoted = false;
};

// Splits on blanks outside double quotes; inside quotes a backslash escapes " ` $ \.
bool splitExec(const QString& exec, QList<Word>& words)
{
    Word current;
    bool inWord = false;
    bool inQuotes = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < exec.size() && QString("\"`$\\").contains(exec.at(i + 1))) {
                current.text += exec.at(++i);
            } else {
                current.text += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words << current;
            current = Word();
            inWord = false;
        } else if (c == '"') {
            inQuotes = true;
            // Set at the opening quote, so that "" counts as a word although it adds no text.
            inWord = true;
            current.quoted = true;
        } else {
            current.text += c;
            inWord = true;
        }
    }
    // An unclosed quote fails the whole line, though words may already hold the earlier ones.
    if (inQuotes)
        return false;
    if (inWord)
        words << current;
    return true;
}
} // namespace

DesktopEntry DesktopEntry::parse(const QByteArray& text)
{
    DesktopEntry entry;
    bool inGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Only the first [Desktop Entry] group counts.
            if (entry.valid && inGroup)
                break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            entry.valid = entry.valid || inGroup;
            continue;
        }
        const int eq = line.indexOf('=');
        // An eq of 0 means an empty key and -1 no equals sign; both lines are skipped.
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimming comes before un-escaping, so a blank written as \s at either end survives.
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Type"))
            entry.type = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Path"))
            entry.path = value;
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
    }
    return entry;
}

QStringList DesktopEntry::execArguments(const QString& exec, const QString& name, const QString& icon,
                                        const QString& filePath)
{
    QList<Word> words;
    if (!splitExec(exec, words))
        return {};
    QStringList args;
    for (const Word& word : words) {
        // %i yields two arguments, so it works only as a bare word; inside a longer word it
        // reaches the default case below and vanishes.
        if (!word.quoted && word.text == QLatin1String("%i")) {
            if (!icon.isEmpty())
                args << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        // Stays true only while every part is a dropped code: %f vanishes, --file=%f becomes
        // --file=, and %c with an empty name still passes an empty argument.
        bool onlyCodes = true;
        for (int i = 0; i < word.text.size(); ++i) {
            const QChar c = word.text.at(i);
            if (c != '%' || i + 1 == word.text.size()) {
                expanded += c;
                onlyCodes = false;
                continue;
            }
            const QChar code = word.text.at(++i);
            switch (code.unicode()) {
            case '%':
                expanded += '%';
                onlyCodes = false;
                break;
            case 'c':
                expanded += name;
                onlyCodes = false;
                break;
            case 'k':
                expanded += filePath;
                onlyCodes = false;
                break;
            default:
                break; // files, URLs and the deprecated codes: none are given
            }
        }
        // A bare word made only of file or URL codes disappears instead of becoming "".
        if (word.quoted || !(onlyCodes && expanded.isEmpty()))
            args << expanded;
    }
    // The first element is the program to start, so the line is unusable without it.
    if (args.isEmpty() || args.first().isEmpty())
        return {};
    return args;
}
