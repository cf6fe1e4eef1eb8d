#include "autostart.h"

#include "orlusystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace
{
const char* const kEntryName = "camlinq.desktop";

// Autostart folders in the order the desktop consults them: the user's
// configuration folder, then XDG_CONFIG_DIRS (default /etc/xdg).
QStringList autostartDirs()
{
    QStringList dirs;
    for (const QString& config : QStandardPaths::standardLocations(QStandardPaths::ConfigLocation))
        dirs << config + "/autostart";
    return dirs;
}

// Whether an entry starts the program: not hidden, and not switched off the
// way GNOME's session settings do it.
bool entryStarts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    bool starts = true;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#'))
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == "Hidden" && value == "true")
            starts = false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            starts = false;
    }
    return starts;
}
} // namespace

QString AutoStart::userEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart/" + kEntryName;
}

QString AutoStart::execLine(const QString& program)
{
    // Argument quoting first: inside double quotes, " ` $ and \ take a backslash.
    QString quoted = "\"";
    for (const QChar c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // A literal percent sign would start a field code.
    quoted.replace('%', "%%");
    // Then the escapes of a string value.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value + " -hide";
}

bool AutoStart::setEnabled(bool enable, const QString& program, QString* error)
{
    const QString path = userEntryPath();
    // Made with explicit modes whatever the umask: another user must not be able to write our entry.
    QString folderError;
    if (!OrluSystem::makePrivateFolder(QFileInfo(path).absolutePath(), &folderError)) {
        if (error)
            *error = "cannot use " + QFileInfo(path).absolutePath() + ": " + folderError;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Camlinq\n"
        << "Comment=Find Orlu network cameras and manage their network settings\n"
        << "Exec=" << execLine(program) << "\n"
        << "Icon=camlinq\n"
        << "Terminal=false\n"
        << "Hidden=" << (enable ? "false" : "true") << "\n";
    out.flush();
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool AutoStart::isEnabled()
{
    // The first folder holding the entry decides, even when it hides it.
    for (const QString& dir : autostartDirs()) {
        const QString path = dir + "/" + kEntryName;
        if (QFileInfo::exists(path))
            return entryStarts(path);
    }
    return false;
}
