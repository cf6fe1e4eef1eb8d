/*
 * Reads and writes the two switches of the commissioning check. Each read passes the variable, the
 * file key and the default "false" to SsdpSettings, and isOn interprets the text that comes back;
 * each write goes to the settings file alone.
 */
#include "commissioningsetting.h"

#include "ssdp/ssdpsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace CommissioningSetting
{

namespace
{
const char* const markVariable = "CAMLINQ_CHECK_MARK";
const char* const otherNetworksVariable = "CAMLINQ_CHECK_OTHER_NETWORKS";

bool store(const QString& key, bool on)
{
    const QString path = SsdpSettings::settingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    file.setValue(key, on ? "true" : "false");
    // Writes the change out now, so that the status read next covers the write itself.
    file.sync();
    return file.status() == QSettings::NoError;
}
} // namespace

bool isOn(const QString& text)
{
    return QStringList{"true", "yes", "on", "1"}.contains(text.trimmed().toLower());
}

bool marksProblems()
{
    return isOn(SsdpSettings::value(markVariable, "Check/MarkProblems", "false"));
}

bool listsOtherNetworks()
{
    return isOn(SsdpSettings::value(otherNetworksVariable, "Check/ListOtherNetworks", "false"));
}

bool marksProblemsFromEnvironment()
{
    // A variable set to an empty text counts as unset; any other text counts, even "false".
    return !qEnvironmentVariable(markVariable).isEmpty();
}

bool listsOtherNetworksFromEnvironment()
{
    return !qEnvironmentVariable(otherNetworksVariable).isEmpty();
}

bool setMarksProblems(bool on)
{
    return store("Check/MarkProblems", on);
}

bool setListsOtherNetworks(bool on)
{
    return store("Check/ListOtherNetworks", on);
}

} // namespace CommissioningSetting
