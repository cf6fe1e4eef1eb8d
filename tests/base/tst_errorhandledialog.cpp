/*
 * Checks the layout of the dialog that offers to save logs after a crash, its translated texts and
 * the zip archive it writes. Each test constructs its own dialog with saveBox(), which stands in
 * for the file dialog: it records the caption, folder and filter it is given and returns the path
 * held in answer, where empty text plays a cancelled choice. init() resets this record and removes
 * the sibling product's INI before each test and data row. A test that needs a language must
 * therefore write it with setLanguage() before it constructs the dialog; otherwise the English
 * texts apply.
 */
#include "errorhandledialog.h"
#include "tests/common/manualclock.h"

#include <QtGui/private/qzipreader_p.h>

#include <QApplication>
#include <QColor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Compared with the style sheet as exact text, so a change of spacing or line breaks fails the
// test even if the button looks the same.
const char* const buttonStyle =
    "font-size: 16pt;\nfont-family: Arial;\ncolor: white;\nbackground-color: #4952b8;\n"
    "border-radius:15px;\nborder: 1px solid #4952b8;";
// The English wording, expected for en_US and for the languages that fall back to it; the other
// translations must differ from it.
const char* const message =
    "The software closes unexpectedly, do you need to save the items needed to analyze the problem?";

// The file is closed, and so flushed, when it goes out of scope, which makes the content readable
// for the dialog on return. A failed open leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& content)
{
    // Opening a file for writing does not create missing folders, and the archive test uses nested
    // ones.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}
} // namespace

class TestErrorHandleDialog : public QObject
{
    Q_OBJECT

    QString pelmarkIni() const
    {
        // On this platform the generic data folder follows XDG_DATA_HOME, which is why
        // initTestCase() insists on that variable.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Pelmark/Pelmark.ini";
    }

    void setLanguage(const QString& language)
    {
        // The removal in init() takes only the file, and on the first run the folder may not exist
        // at all.
        QDir().mkpath(QFileInfo(pelmarkIni()).absolutePath());
        QSettings ini(pelmarkIni(), QSettings::IniFormat);
        ini.setValue("Account/Language", language);
        // Forces the value to disk now, so the dialog constructed next can read it. The status
        // check catches a write that failed, which would otherwise look like a fallback to
        // English.
        ini.sync();
        QCOMPARE(ini.status(), QSettings::NoError);
    }

    // What the save dialog was asked and what it answers.
    QString answer;
    // Tells a box that was never opened from one that was opened and cancelled; in both cases no
    // path comes back.
    int asked = 0;
    QString askedCaption, askedDir, askedFilter;

    // The save box the dialogs under test ask.
    ErrorHandleDialog::SaveFileNameFunction saveBox()
    {
        // The lambda captures this test object and reads answer when it is called, so a test may
        // set the path after constructing the dialog.
        return [this](QWidget*, const QString& caption, const QString& dir, const QString& filter) {
            ++asked;
            askedCaption = caption;
            askedDir = dir;
            askedFilter = filter;
            return answer;
        };
    }

    void clickSave(ErrorHandleDialog& dialog)
    {
        // The save box answers at once without an event loop of its own, so tests read the
        // recorded values and the written file right after this call.
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    }

    static QStringList entryNames(const QString& zipPath)
    {
        // The names come in the order they are stored, which archive() relies on to check the
        // order of the prefixes.
        QZipReader reader(zipPath);
        QStringList names;
        for (const QZipReader::FileInfo& info : reader.fileInfoList())
            names << info.filePath;
        return names;
    }

private slots:
    void initTestCase()
    {
        // The dialog reads the sibling product's INI from the real data folder: only run isolated.
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY2(!dataHome.isEmpty(), "run through ctest (cmake/run-isolated.sh sets a fresh HOME)");
        // Confirms that Qt really uses the variable. The check for empty text must come first,
        // since startsWith() is true for an empty prefix.
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(dataHome));
    }

    void init()
    {
        // The language rows leave an INI behind, which would translate the dialogs of the tests
        // that follow. If there is none, the removal fails without effect.
        QFile::remove(pelmarkIni());
        answer.clear();
        asked = 0;
        askedCaption.clear();
        askedDir.clear();
        askedFilter.clear();
    }

    void form()
    {
        ErrorHandleDialog dialog(nullptr, saveBox());
        QCOMPARE(dialog.objectName(), QString("ErrorHandleDialog"));
        QCOMPARE(dialog.size(), QSize(450, 220));
        QCOMPARE(dialog.styleSheet(), QString("background-color:white;"));
        QCOMPARE(dialog.windowTitle(), QString("Dialog"));
        // Qt itself adds the title and system-menu hints that a close button needs.
        const Qt::WindowFlags flags = dialog.windowFlags();
        // The mask separates the window type from the hint bits, which the following checks test
        // one by one.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowContextHelpButtonHint)));
        // Restart is on by default; the setter must be able to turn it off.
        QVERIFY(dialog.getAutoRestart());
        dialog.setAutoRestart(false);
        QVERIFY(!dialog.getAutoRestart());

        auto* save = dialog.findChild<QPushButton*>("btnSave");
        auto* exit = dialog.findChild<QPushButton*>("btnExit");
        auto* label = dialog.findChild<QLabel*>("label");
        QVERIFY(save && exit && label);
        // The buttons share one line: Cancel ends at 86 + 135 = 221 and Save starts at 229, which
        // leaves a gap of 8. The label ends at 23 + 110 = 133, above their top edge at 147.
        QCOMPARE(save->geometry(), QRect(229, 147, 135, 34));
        QCOMPARE(exit->geometry(), QRect(86, 147, 135, 34));
        QCOMPARE(label->geometry(), QRect(30, 23, 370, 110));
        QCOMPARE(save->text(), QString("Save"));
        QCOMPARE(exit->text(), QString("Cancel"));
        QCOMPARE(label->text(), QString(message));
        QCOMPARE(save->styleSheet(), QString(buttonStyle));
        QCOMPARE(exit->styleSheet(), QString(buttonStyle));
        QCOMPARE(label->styleSheet(), QString("font-size: 12pt;\nfont-family: Arial;\ncolor: #647384;\n"
                                              "background-color: transparent;\npadding: 10px;"));
        // The grey message must stay readable on the white window (WCAG AA: 4.5:1).
        const QColor text =
            QColor(QRegularExpression("color: (#[0-9a-f]{6});").match(label->styleSheet()).captured(1));
        // The contrast below is computed against white, so it means something only while the
        // window's background is white.
        QVERIFY(dialog.styleSheet().contains("background-color:white"));
        // Relative luminance by the WCAG formula: each channel from 0 to 1 is made linear, then
        // weighted, with green counting most. White gives 1.0 and black 0.0.
        auto luminance = [](const QColor& c) {
            auto channel = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        // For #647384 the luminance is about 0.166, which gives 1.05 / 0.216, or about 4.85. The
        // margin over 4.5 is small, so a slightly lighter grey can fail.
        const double contrast = (1.0 + 0.05) / (luminance(text) + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        QCOMPARE(label->font().family(), QString("Arial"));
        QCOMPARE(label->font().pointSize(), 12);
        // 75 is the value of QFont::Bold on the scale from 0 to 99. The style sheet names no
        // weight, so it has to be set elsewhere.
        QCOMPARE(label->font().weight(), 75);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(label->wordWrap());

        // Cancel only hides: the one dialog of the process is shown again later.
        dialog.show();
        // The window must be on screen before the click, so that hiding it is a real change.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(exit, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        dialog.show();
        QVERIFY(dialog.isVisible());
    }

    void language_data()
    {
        // Rows are streamed in the order of these columns and fetched by name in language(), so a
        // new column needs a value at the same place in each row.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("filter");

        QTest::newRow("fr_FR") << "fr_FR"
                               << "OrluBase_fr_FR.qm" << QString::fromUtf8("Boîte de dialogue")
                               << "Enregistrer"
                               << "Annuler"
                               << "Enregistrer le journal d'incident sous"
                               << "Fichier Zip (*.zip)";
        QTest::newRow("fi_FI") << "fi_FI"
                               << "OrluBase_fi_FI.qm"
                               << "Valintaikkuna"
                               << "Tallenna"
                               << "Peruuta"
                               << "Tallenna kaatumisloki kohteeseen"
                               << "Zip-tiedosto (*.zip)";
        // The German and Indonesian titles equal the English one, so the title alone cannot prove
        // that the translation was loaded; the button texts do.
        QTest::newRow("de_DE") << "de_DE"
                               << "OrluBase_de_DE.qm"
                               << "Dialog"
                               << "Speichern"
                               << "Abbrechen"
                               << "Absturzprotokoll speichern unter"
                               << "ZIP-Datei (*.zip)";
        QTest::newRow("it_IT") << "it_IT"
                               << "OrluBase_it_IT.qm"
                               << "Finestra di dialogo"
                               << "Salva"
                               << "Annulla"
                               << "Salva il registro dell'arresto anomalo in"
                               << "File Zip (*.zip)";
        QTest::newRow("in_ID") << "in_ID"
                               << "OrluBase_in_ID.qm"
                               << "Dialog"
                               << "Simpan"
                               << "Batal"
                               << "Simpan Log Kerusakan Ke"
                               << "Berkas Zip (*.zip)";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "OrluBase_ja_JP.qm" << QString::fromUtf8("ダイアログ")
                               << QString::fromUtf8("保存") << QString::fromUtf8("キャンセル")
                               << QString::fromUtf8("クラッシュログの保存先")
                               << QString::fromUtf8("Zip ファイル (*.zip)");
        QTest::newRow("ru_ru") << "ru_ru"
                               << "OrluBase_ru_ru.qm" << QString::fromUtf8("Диалог")
                               << QString::fromUtf8("Сохранить") << QString::fromUtf8("Отмена")
                               << QString::fromUtf8("Сохранить журнал сбоя в")
                               << QString::fromUtf8("Zip-архив (*.zip)");
        QTest::newRow("es_ES") << "es_ES"
                               << "OrluBase_es_ES.qm" << QString::fromUtf8("Diálogo") << "Guardar"
                               << "Cancelar"
                               << "Guardar registro de errores en"
                               << "Archivo Zip (*.zip)";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "OrluBase_zh_CN.qm" << QString::fromUtf8("对话框")
                               << QString::fromUtf8("保存") << QString::fromUtf8("取消")
                               << QString::fromUtf8("崩溃日志保存到")
                               << QString::fromUtf8("Zip 文件 (*.zip)");
        QTest::newRow("zh_TW") << "zh_TW"
                               << "OrluBase_zh_TW.qm" << QString::fromUtf8("對話方塊")
                               << QString::fromUtf8("儲存") << QString::fromUtf8("取消")
                               << QString::fromUtf8("當機記錄儲存至")
                               << QString::fromUtf8("Zip 檔案 (*.zip)");
        QTest::newRow("en_US") << "en_US"
                               << "OrluBase_en_US.qm"
                               << "Dialog"
                               << "Save"
                               << "Cancel"
                               << "Save Crash Log To"
                               << "Zip File (*.zip)";
        // The comparison is exact: Pelmark writes Russian as "ru_ru".
        QTest::newRow("ru_RU falls back") << "ru_RU"
                                          << "OrluBase_en_US.qm"
                                          << "Dialog"
                                          << "Save"
                                          << "Cancel"
                                          << "Save Crash Log To"
                                          << "Zip File (*.zip)";
        QTest::newRow("de_de falls back") << "de_de"
                                          << "OrluBase_en_US.qm"
                                          << "Dialog"
                                          << "Save"
                                          << "Cancel"
                                          << "Save Crash Log To"
                                          << "Zip File (*.zip)";
        // The INI exists here and holds an empty language, unlike in the other tests, where the
        // file is missing.
        QTest::newRow("empty") << ""
                               << "OrluBase_en_US.qm"
                               << "Dialog"
                               << "Save"
                               << "Cancel"
                               << "Save Crash Log To"
                               << "Zip File (*.zip)";
    }

    void language()
    {
        QFETCH(QString, language);
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(QString, save);
        QFETCH(QString, cancel);
        QFETCH(QString, caption);
        QFETCH(QString, filter);

        // Checks the choice of file on its own first, so a wrong mapping is not mistaken for a
        // wrong text.
        QCOMPARE(ErrorHandleDialog::translationFileName(language), file);
        // A translation that cannot be loaded leaves the English source texts in place, so a
        // missing file is reported here by name.
        QVERIFY2(QFile::exists(QCoreApplication::applicationDirPath() + "/Languages/" + file),
                 qPrintable(file));

        // Written before the dialog is constructed, because the title and buttons are expected to
        // be translated as soon as it exists.
        setLanguage(language);
        auto dialog = std::make_unique<ErrorHandleDialog>(nullptr, saveBox());
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->findChild<QPushButton*>("btnSave")->text(), save);
        QCOMPARE(dialog->findChild<QPushButton*>("btnExit")->text(), cancel);
        // Decided by the file, not the language, so that rows such as ru_RU, which end up with the
        // English file, expect the English message.
        if (file == "OrluBase_en_US.qm")
            QCOMPARE(dialog->findChild<QLabel*>("label")->text(), QString(message));
        else
            QVERIFY(dialog->findChild<QLabel*>("label")->text() != QString(message));

        // The save dialog's texts come from the same translation.
        dialog->show();
        // The answer is still empty from init(), so this counts as a cancelled choice: only the
        // texts are recorded and no archive is written.
        clickSave(*dialog);
        QCOMPARE(asked, 1);
        QCOMPARE(askedCaption, caption);
        QCOMPARE(askedFilter, filter);
    }

    // One save with two prefixes covers which files are taken, how they are named, how the target
    // is replaced and who may read it.
    void archive()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString logs = tmp.filePath("logs");
        writeFile(logs + "/a.log", "first log\n");
        writeFile(logs + "/sub/b.log", "second log\n");
        // Subfolders are searched but dropped from the names, so this becomes a second "Log/a.log"
        // beside the first.
        writeFile(logs + "/sub/deeper/a.log", "same name, other folder\n");
        // This file and the next two must stay out of the archive. The name c.log itself does not
        // match, so the folder part of the path has to be looked at too.
        writeFile(logs + "/PelmarkQT.exe", "MZ");
        writeFile(logs + "/PelmarkQT.exe.log", "sibling log");
        writeFile(logs + "/PelmarkQT.exe_data/c.log", "inside a matching folder");
        writeFile(logs + "/pelmarkqt.exe", "other case is kept");
        // Hidden files stay out, and so do plain files inside a hidden folder.
        writeFile(logs + "/.hidden.log", "hidden");
        writeFile(logs + "/.cache/d.log", "in a hidden folder");
        writeFile(tmp.filePath("stale/old.log"), "replaced prefix");
        writeFile(tmp.filePath("config/setting.ini"), "[General]\n");

        // An old, longer file at the target must not leave a tail behind the new archive.
        const QString target = tmp.filePath("crash.zip");
        writeFile(target, QByteArray(64 * 1024, 'x'));

        // A fixed date makes the proposed file name predictable: 5 March 2027 becomes 270305.
        const ManualClock clock(QDateTime(QDate(2027, 3, 5), QTime(23, 59)));
        ErrorHandleDialog dialog(nullptr, saveBox(), clock);
        // The second folder given for "Log" replaces this one, so old.log must not appear in the
        // archive.
        dialog.addFolderToZip("Log", tmp.filePath("stale"));
        dialog.addFolderToZip("Log", logs);
        dialog.addFolderToZip("Cfg", tmp.filePath("config"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Named as the program's logs, proposed in the documents folder; the
        // suffix the user leaves out is added.
        dialog.setWindowTitle("OrluCamlinq");
        // Cuts off ".zip", so the user's choice is ".../crash" and the dialog has to write
        // ".../crash.zip".
        answer = target.chopped(4);
        clickSave(dialog);
        QCOMPARE(asked, 1);
        QCOMPARE(askedCaption, QString("Save Crash Log To"));
        QCOMPARE(askedFilter, QString("Zip File (*.zip)"));
        QCOMPARE(askedDir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                               "/OrluCamlinq-logs-270305.zip");
        QVERIFY(!QFileInfo::exists(answer));
        QVERIFY(!dialog.isVisible());

        // Besides the content, this file gives the permissions. The mask 0x7077 there keeps the
        // owner, group and other bits and leaves out the user bits, which Qt reports separately
        // for the current user.
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The old file was 64 KiB of 'x', so a run of 256 of them would mean that part of it
        // survived.
        QVERIFY(!written.readAll().contains(QByteArray(256, 'x')));
        // It lists the user's cameras: the owner's only, also where it replaced a readable file.
        QCOMPARE(written.permissions() & 0x7077,
                 QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QZipReader reader(target);
        QCOMPARE(reader.status(), QZipReader::NoError);
        QStringList names = entryNames(target);
        // Looked at before the sort below, which would put "Cfg" first in any case. value(0) gives
        // empty text for an empty archive instead of going out of range.
        QCOMPARE(names.value(0), QString("Cfg/setting.ini")); // prefixes in key order
        names.sort();
        QCOMPARE(names, QStringList(
                            {"Cfg/setting.ini", "Log/a.log", "Log/a.log", "Log/b.log", "Log/pelmarkqt.exe"}));
        // Reading entries back by name shows that the contents are intact and not swapped between
        // files.
        QCOMPARE(reader.fileData("Log/b.log"), QByteArray("second log\n"));
        QCOMPARE(reader.fileData("Cfg/setting.ini"), QByteArray("[General]\n"));
        QCOMPARE(reader.fileData("Log/pelmarkqt.exe"), QByteArray("other case is kept"));
        // Two entries share this name, so fetching by name could not tell them apart; their sizes
        // can.
        QByteArrayList sameName;
        for (const QZipReader::FileInfo& info : reader.fileInfoList()) {
            if (info.filePath == "Log/a.log")
                sameName << QByteArray::number(info.size);
        }
        std::sort(sameName.begin(), sameName.end());
        // "first log" with its line break is 10 bytes, "same name, other folder" with its own is
        // 24. The sizes are compared as sorted text, which works because both have two digits.
        QCOMPARE(sameName, QByteArrayList({"10", "24"}));
    }

    void cancelledChoice()
    {
        QTemporaryDir tmp;
        ErrorHandleDialog dialog(nullptr, saveBox());
        dialog.addFolderToZip("Log", tmp.path());
        writeFile(tmp.filePath("a.log"), "log");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // An empty path is what the box returns when the user cancels.
        answer.clear();
        clickSave(dialog);
        QCOMPARE(asked, 1);
        // The dialog stays open after a cancelled choice, so the user can try again. After a
        // chosen path it hides, whether or not the archive could be written.
        QVERIFY(dialog.isVisible());
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList({"a.log"}));
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // Nothing may be written to a default place either. This relies on the isolated HOME,
        // where the desktop folder is empty or absent; a missing folder lists no files.
        QVERIFY(QDir(desktop).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    }

    void unwritableTarget()
    {
        QTemporaryDir tmp;
        writeFile(tmp.filePath("logs/a.log"), "log");
        ErrorHandleDialog dialog(nullptr, saveBox());
        dialog.addFolderToZip("Log", tmp.filePath("logs"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Two folder levels are missing, so the archive cannot be created at this path.
        answer = tmp.filePath("missing/folder/crash.zip");
        clickSave(dialog);
        // The failure must not open the box a second time.
        QCOMPARE(asked, 1);
        QVERIFY(!dialog.isVisible());
        // The dialog must not create the missing folders to make the path work.
        QVERIFY(!QFileInfo::exists(tmp.filePath("missing")));
    }
};

QTEST_MAIN(TestErrorHandleDialog)
#include "tst_errorhandledialog.moc"
