/*
 * Tests the question records (specs) and the answer records built from them, alone and nested in
 * the general ResponseSpec and Response holders. form() supplies the same four questions to most
 * tests, so index 0 to 3 is also the main type of the question there, and index 4 is the first one
 * past the end. A main type of 5 stands for no question or no answer. The tests pin down that
 * access with the wrong type or index yields fixed fallback values or changes nothing, and that
 * copies share no data.
 */
#include "response.h"
#include "responsecompound.h"
#include "responsequestion.h"

#include <QtTest>

namespace
{
// yes/no, single select of 4, multi select of 6, string of at most 32.
ResponseCompoundSpec form()
{
    // The 7 is an arbitrary marker for the compound's sub type; copiesAreDeep() looks for it again
    // to see that it survives wrapping and copying.
    ResponseCompoundSpec spec(7);
    spec.addYesNoSpec(ResponseYNSpec::OnOff);
    spec.addSingleSelectSpec(_EnumResponseSelectSubType::Radio, 4);
    spec.addMultiSelectSpec(_EnumResponseSelectSubType::Check, 6);
    spec.addStringSpec(ResponseStringSpec::Password, 32);
    return spec;
}

// Every typed view of one answer, as text, so a table row can name what it expects.
QString describe(const ResponseCompound& c, int i)
{
    // All four getters are called whatever the question's type is, so the text also shows what the
    // three non-matching views return. The unsigned values are widened to qint64, which prints the
    // single select fallback as 4294967295 rather than -1.
    const ResponseYN yn = c.getYesNoResponse(i);
    const ResponseSelect single = c.getSingleSelectResponse(i);
    const ResponseSelect multi = c.getMultiSelectResponse(i);
    return QString("type %1 yn %2/%3 single %4/%5 multi %6/%7 text '%8'")
        .arg(c.getMainType(i))
        .arg(yn.mainType)
        .arg(yn.value)
        .arg(single.mainType)
        .arg(qint64(single.value))
        .arg(multi.mainType)
        .arg(qint64(multi.value))
        .arg(c.getStringResponse(i).text);
}
} // namespace

class TestResponseRecords : public QObject
{
    Q_OBJECT

private slots:
    void questionGetters_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mainType");
        QTest::addColumn<QString>("views"); // yes/no, single, multi, string: type/sub/count-or-limit

        // A view that doesn't match keeps its own main type but has sub type -1 and count or limit
        // 0. Here only the yes/no view is filled: "0/1" is main type 0 with sub type OnOff, while
        // "1/-1/0" is an empty single select.
        QTest::newRow("yes/no") << 0 << 0 << "0/1 1/-1/0 2/-1/0 3/-1/0";
        QTest::newRow("single") << 1 << 1 << "0/-1 1/1/4 2/-1/0 3/-1/0";
        QTest::newRow("multi") << 2 << 2 << "0/-1 1/-1/0 2/2/6 3/-1/0";
        QTest::newRow("string") << 3 << 3 << "0/-1 1/-1/0 2/-1/0 3/2/32";
        // Index 4 is refused by all four views, and the main type becomes 5 instead of the index
        // being out of bounds.
        QTest::newRow("past the end") << 4 << 5 << "0/-1 1/-1/0 2/-1/0 3/-1/0";
    }
    void questionGetters()
    {
        QFETCH(int, index);
        QFETCH(int, mainType);
        QFETCH(QString, views);
        const ResponseCompoundSpec spec = form();
        QCOMPARE(spec.getMainType(index), mainType);
        // The two ways of asking for the type have to agree, past the end as well, where
        // getResponseSpec() still returns a usable object.
        QCOMPARE(spec.getResponseSpec(index).mainType(), mainType);
        const ResponseYNSpec yn = spec.getYesNoResponseSpec(index);
        const ResponseSelectSpec single = spec.getSingleSelectResponseSpec(index);
        const ResponseSelectSpec multi = spec.getMultiSelectResponseSpec(index);
        const ResponseStringSpec text = spec.getStringResponseSpec(index);
        QCOMPARE(QString("%1/%2 %3/%4/%5 %6/%7/%8 %9/%10/%11")
                     .arg(yn.mainType)
                     .arg(yn.subType)
                     .arg(single.mainType)
                     .arg(single.subType)
                     .arg(single.count)
                     .arg(multi.mainType)
                     .arg(multi.subType)
                     .arg(multi.count)
                     .arg(text.mainType)
                     .arg(text.subType)
                     .arg(text.limit),
                 views);
    }

    // Specs that are empty or are compounds themselves are dropped silently, so the count stays at
    // 4 and the next plain question gets index 4.
    void addResponseSpecTakesPlainQuestionsOnly()
    {
        ResponseCompoundSpec spec = form();
        spec.addResponseSpec(ResponseSpec());       // none
        spec.addResponseSpec(ResponseSpec(form())); // compound
        QCOMPARE(spec.count(), 4);
        spec.addResponseSpec(ResponseSpec(ResponseStringSpec{3, ResponseStringSpec::Number, 5}));
        QCOMPARE(spec.count(), 5);
        QCOMPARE(spec.getStringResponseSpec(4).limit, 5);
    }

    void defaultsAndTypeCheckedSetters_data()
    {
        // An action is a verb and its arguments separated by spaces, which the test function turns
        // into one setter call. An empty action leaves the defaults in place.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("after");

        // The fallbacks for a missing answer are -1 for yes/no, 4294967295 for single select, 0
        // for multi select and an empty text. The last two equal the defaults of real answers, so
        // only the main type tells "nothing chosen" from "no such question".
        const QString noAnswer = "type 5 yn 0/-1 single 1/4294967295 multi 2/0 text ''";
        QTest::newRow("default yes/no") << "" << 0 << "type 0 yn 0/0 single 1/4294967295 multi 2/0 text ''";
        QTest::newRow("default single") << "" << 1 << "type 1 yn 0/-1 single 1/0 multi 2/0 text ''";
        QTest::newRow("default multi") << "" << 2 << "type 2 yn 0/-1 single 1/4294967295 multi 2/0 text ''";
        QTest::newRow("default string") << "" << 3 << "type 3 yn 0/-1 single 1/4294967295 multi 2/0 text ''";
        QTest::newRow("past the end") << "" << 4 << noAnswer;
        QTest::newRow("yes/no set") << "yn 1" << 0 << "type 0 yn 0/1 single 1/4294967295 multi 2/0 text ''";
        QTest::newRow("single on yes/no ignored")
            << "single 3" << 0 << "type 0 yn 0/0 single 1/4294967295 multi 2/0 text ''";
        QTest::newRow("single set") << "single 3" << 1 << "type 1 yn 0/-1 single 1/3 multi 2/0 text ''";
        QTest::newRow("multi on single ignored")
            << "multi 5" << 1 << "type 1 yn 0/-1 single 1/0 multi 2/0 text ''";
        QTest::newRow("multi set") << "multi 5" << 2
                                   << "type 2 yn 0/-1 single 1/4294967295 multi 2/5 text ''";
        QTest::newRow("string set") << "text hello" << 3
                                    << "type 3 yn 0/-1 single 1/4294967295 multi 2/0 text 'hello'";
        QTest::newRow("string on yes/no ignored")
            << "text hello" << 0 << "type 0 yn 0/0 single 1/4294967295 multi 2/0 text ''";
        QTest::newRow("set past the end ignored") << "yn 1" << 4 << noAnswer;
        QTest::newRow("setResponse same type")
            << "response single 2" << 1 << "type 1 yn 0/-1 single 1/2 multi 2/0 text ''";
        // The general setter checks the type of the Response it is given: a yes/no answer for a
        // single select question leaves the value at 0.
        QTest::newRow("setResponse other type ignored")
            << "response yn 1" << 1 << "type 1 yn 0/-1 single 1/0 multi 2/0 text ''";
    }
    void defaultsAndTypeCheckedSetters()
    {
        QFETCH(QString, action);
        QFETCH(int, index);
        QFETCH(QString, after);
        ResponseCompound c(form());
        QCOMPARE(c.count(), 4);
        // Splitting an empty action still gives one empty word, so words[0] exists and matches
        // none of the branches.
        const QStringList words = action.split(' ');
        if (words[0] == "yn")
            c.setYesNoResponse(index, words[1].toInt());
        else if (words[0] == "single")
            c.setSingleSelectResponse(index, words[1].toUInt());
        else if (words[0] == "multi")
            c.setMultiSelectResponse(index, words[1].toUInt());
        else if (words[0] == "text")
            c.setStringResponse(index, words[1]);
        else if (words[0] == "response" && words[1] == "single")
            c.setResponse(index, ResponseSelect{1, words[2].toUInt()});
        else if (words[0] == "response" && words[1] == "yn")
            c.setResponse(index, ResponseYN{0, words[2].toInt()});
        // Comparing the full description, not just the value set, also shows a setter that wrongly
        // changed the type or another view.
        QCOMPARE(describe(c, index), after);
    }

    void copiesAreDeep()
    {
        ResponseCompound a(form());
        a.setStringResponse(3, "first");
        ResponseCompound b = a;
        b.setStringResponse(3, "second");
        b.setYesNoResponse(0, 1);
        QCOMPARE(a.getStringResponse(3).text, QString("first"));
        QCOMPARE(a.getYesNoResponse(0).value, 0);

        // A compound held by a Response, copied and assigned, shares nothing.
        Response held(a);
        Response copy = held;
        Response assigned;
        assigned = held;
        // An assignment that discarded its old content before copying would lose the compound
        // here.
        assigned = assigned; // self-assignment keeps the value
        // Changing the source after the copies were made is what reveals sharing: all three
        // holders must still give "first".
        a.setStringResponse(3, "changed");
        for (const Response* r : {&held, &copy, &assigned}) {
            ResponseCompound inner;
            QVERIFY(r->toCompound(&inner));
            QCOMPARE(r->mainType(), 4);
            QCOMPARE(inner.getStringResponse(3).text, QString("first"));
            QCOMPARE(inner.subType(), 7);
        }

        // Nested question lists are copied too.
        ResponseCompoundSpec spec = form();
        // Wrapped while the spec has four questions; the fifth is added to the source only, so the
        // counts must come out as 4 and 5.
        ResponseSpec wrapped(spec);
        spec.addYesNoSpec(ResponseYNSpec::YesNo);
        ResponseCompoundSpec inner;
        QVERIFY(wrapped.toCompound(&inner));
        QCOMPARE(inner.count(), 4);
        QCOMPARE(spec.count(), 5);
    }

    void wrongTypeAccessLeavesTheOutputAlone()
    {
        const Response yn(ResponseYN{0, 1});
        // Both outputs start with recognisable values, so a failed conversion that cleared or
        // overwrote them would be noticed. Callers can therefore preset a default and ignore a
        // false result.
        ResponseString text{3, "untouched"};
        ResponseSelect select{1, 9};
        QVERIFY(!yn.toString(&text));
        QVERIFY(!yn.toSelect(&select));
        QCOMPARE(text.text, QString("untouched"));
        QCOMPARE(select.value, 9u);
        QCOMPARE(Response().mainType(), 5);
        QCOMPARE(ResponseSpec().mainType(), 5);
        ResponseCompound c(form());
        // Reading an answer far past the end gives an empty Response of type 5, the same as a
        // default-constructed one.
        QCOMPARE(c.getResponse(9).mainType(), 5);
        QCOMPARE(c.questions().count(), 4);
    }
};

QTEST_GUILESS_MAIN(TestResponseRecords)
#include "tst_responserecords.moc"
