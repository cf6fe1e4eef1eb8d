#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The [Desktop Entry] group of a .desktop file, as far as launching needs it.
class DesktopEntry
{
public:
    // Reads the group from a file's text; keys of other groups and localized
    // keys are skipped. valid is false without a [Desktop Entry] group.
    static DesktopEntry parse(const QByteArray& text);

    // The Exec line split into program and arguments, with the field codes
    // expanded for a start without files or URLs. Empty for a malformed line.
    static QStringList execArguments(const QString& exec, const QString& name, const QString& icon,
                                     const QString& filePath);

    bool valid = false;
    bool hidden = false;
    QString type;
    QString exec;
    QString path;
    QString name;
    QString icon;
};
