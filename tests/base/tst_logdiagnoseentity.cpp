/*
 * Tests that one LogDiagnoseEntity at a time can control the log system, and that giving control
 * up puts threshold, module mask and logger back. Most checks log through LogSystem directly and
 * look at which logger received the text, so the effect is tested as well as the return code: 0
 * for granted, -1 for refused. The log system outlives the single test, so a test has to leave it
 * with control released and the mask fully enabled.
 */
#include "logdiagnoseentity.h"
#include "logsystem.h"
#include "tests/common/collectinglogger.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

namespace
{
std::vector<unsigned> maskOf(const LogDiagnoseEntity& e)
{
    // The filler exposes words that getLogModuleMask() leaves unwritten: they would stay
    // 0xdeadbeef and fail the comparison with an all-zero mask.
    std::vector<unsigned> mask(LogDiagnoseEntity::MaskWords, 0xdeadbeef);
    e.getLogModuleMask(mask.data());
    return mask;
}
} // namespace

class TestLogDiagnoseEntity : public QObject
{
    Q_OBJECT

    LogSystem* ls = nullptr;
    std::unique_ptr<CaptureLogger> original; // the system's logger, at MAJOR MSG
    int module = -1;

private slots:
    // Qt Test runs this before each test function, so every test starts with an empty capture and
    // its counts include nothing from earlier tests.
    void init()
    {
        ls = LogSystem::getSysLogSystem();
        original = std::make_unique<CaptureLogger>();
        module = ls->registerLoggedModule("Diagnosed/Module");
    }
    void cleanup() { original.reset(); }

    void controlIsExclusiveUntilReleased()
    {
        // Held by pointer so that it can be destroyed in mid-test while second is still alive.
        auto first = std::make_unique<LogDiagnoseEntity>();
        LogDiagnoseEntity second;
        CollectingLogger other;
        QCOMPARE(first->requestLogControl(), 0);
        QCOMPARE(first->requestLogControl(), 0); // the holder asks again
        QCOMPARE(second.requestLogControl(), -1);

        // Refused: nothing changes.
        QCOMPARE(second.setLogLevel(LogSystem::DETAIL_MSG), -1);
        QCOMPARE(second.redirectLogger(&other), -1);
        QCOMPARE(second.restoreLogger(), -1);
        QCOMPARE(second.disableModuleLog(module), -1);
        // Had this mask been accepted, the module would be silenced and the "still here" text
        // below would not arrive.
        const unsigned zeros[LogDiagnoseEntity::MaskWords] = {};
        QCOMPARE(second.setLogModuleMask(zeros), -1);
        second.releaseLogControl(); // not the holder: nothing
        QCOMPARE(ls->getLogLevel(), LogSystem::MAJOR_MSG);
        ls->log(module, LogSystem::MAJOR_MSG, "still here");
        QCOMPARE(original->count("still here"), 1);
        QVERIFY(other.messages().isEmpty());

        first.reset(); // destruction releases
        // A count of exactly 1 also proves that the earlier release by second, which held nothing,
        // logged no text.
        QCOMPARE(original->count("Global log system diagnose control is released!"), 1);
        QCOMPARE(second.requestLogControl(), 0);
        second.releaseLogControl();
    }

    void releaseRestoresThresholdMaskAndLogger()
    {
        // Switches off a neighbouring module first, so the saved mask is not simply all ones. A
        // release that enabled everything instead of restoring would then fail. For the last
        // possible module the neighbour wraps to 0.
        ls->disableModuleLog(module + 1 < LogSystem::MaxModules ? module + 1 : 0);
        LogDiagnoseEntity entity;
        const std::vector<unsigned> saved = maskOf(entity);
        QCOMPARE(entity.requestLogControl(), 0);

        CollectingLogger diverted;
        QCOMPARE(entity.setLogLevel(LogSystem::DETAIL_MSG), 0);
        // The return value tells whether the caller holds control, not whether the level was
        // usable: 8 gives 0, yet the level stays at DETAIL_MSG.
        QCOMPARE(entity.setLogLevel(LogSystem::LogLevel(8)), 0); // ignored, still granted
        QCOMPARE(entity.getLogLevel(), LogSystem::DETAIL_MSG);
        QCOMPARE(entity.redirectLogger(&diverted), 0);
        ls->log(module, LogSystem::DETAIL_MSG, "detail to the diverted logger");
        QCOMPARE(diverted.count("detail to the diverted logger"), 1);

        const unsigned zeros[LogDiagnoseEntity::MaskWords] = {};
        QCOMPARE(entity.setLogModuleMask(zeros), 0);
        QCOMPARE(maskOf(entity), std::vector<unsigned>(LogDiagnoseEntity::MaskWords, 0));
        ls->log(module, LogSystem::MAJOR_MSG, "masked out");
        QCOMPARE(diverted.count("masked out"), 0);
        // Starts from the all-zero mask, so the module's own bit alone must be enough to let its
        // messages through.
        QCOMPARE(entity.enableModuleLog(module), 0);
        ls->log(module, LogSystem::MAJOR_MSG, "enabled again");
        QCOMPARE(diverted.count("enabled again"), 1);
        QCOMPARE(entity.disableModuleLog(module), 0);
        ls->log(module, LogSystem::MAJOR_MSG, "disabled again");
        QCOMPARE(diverted.count("disabled again"), 0);

        entity.releaseLogControl();
        QCOMPARE(ls->getLogLevel(), LogSystem::MAJOR_MSG);
        QCOMPARE(maskOf(entity), saved);
        ls->log(module, LogSystem::MAJOR_MSG, "back home");
        ls->log(module, LogSystem::DETAIL_MSG, "above the threshold again");
        QCOMPARE(original->count("back home"), 1);
        QCOMPARE(original->count("above the threshold again"), 0);
        QCOMPARE(diverted.count("back home"), 0);
        // Undoes the neighbour disabled at the start, which the release rightly kept disabled.
        ls->enableAllLog();
    }

    void textsGoToTheRightLogger()
    {
        LogDiagnoseEntity entity;
        CollectingLogger diverted;
        QCOMPARE(entity.requestLogControl(), 0);
        QCOMPARE(entity.redirectLogger(&diverted), 0);
        QCOMPARE(entity.restoreLogger(), 0);
        entity.releaseLogControl();

        // The redirect text is expected in the original logger, so it has to be written before the
        // switch, and the restore text after switching back. Comparing the whole list also catches
        // extra or reordered texts.
        const QStringList expected{"Global log system diagnose control is granted!",
                                   "System Logger is redirected!", "System Logger is restored!",
                                   "Global log system diagnose control is released!"};
        QCOMPARE(original->messages(), expected);
        QCOMPARE(original->levels, (QList<LogSystem::LogLevel>{LogSystem::MAJOR_MSG, LogSystem::MAJOR_MSG,
                                                               LogSystem::MAJOR_MSG, LogSystem::MAJOR_MSG}));
        QVERIFY(original->formatted.first().contains(" LogSystem : Global log system")); // module 0
        QVERIFY(diverted.messages().isEmpty());
    }

    void registeredModulesAreTheLogSystems()
    {
        LogDiagnoseEntity entity; // no control needed
        QCOMPARE(entity.getRegisteredModules(), ls->getRegisteredModules());
        QCOMPARE(entity.getRegisteredModules().first(), QString("LogSystem"));
    }
};

QTEST_GUILESS_MAIN(TestLogDiagnoseEntity)
#include "tst_logdiagnoseentity.moc"
