// The dialog answerer of the window tests: it answers the dialogs it expects, and a test that uses it
// fails instead of passing or hanging when the dialog never came, stayed open or was not expected.
// The cases run in a child process of this program, whose result and output the test reads.
#include "support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QtTest>

namespace {

// outcome() sets this for its child and main() looks only at whether it is set, so any value would
// do.
const char* const CASES_ENV = "VELLMARK_ANSWERER_CASES";

// exec() runs a nested event loop and returns only once the box is closed, so an armed answerer
// has to act from inside that loop. The result is the value of the clicked button, and the title
// is what titles() and the failure messages quote.
int ask(QMessageBox::StandardButton default_button = QMessageBox::No) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("继续?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(default_button);
    return box.exec();
}

} // namespace

// Several of these slots fail on purpose, so main() runs them only in a child process.
// outcome_data() picks them by name: a renamed slot needs its row renamed too.
class AnswererCases : public QObject {
    Q_OBJECT
private slots:
    void answers_the_expected_dialogs() {
        // The second argument is the number of dialogs to expect; the cases that leave it out
        // expect one.
        const ModalAnswerer yes(click_box_button(QMessageBox::Yes), 2);
        QCOMPARE(ask(), int(QMessageBox::Yes));
        QCOMPARE(ask(), int(QMessageBox::Yes));
        QCOMPARE(yes.titles(), QStringList({"确认", "确认"}));
    }

    void dialog_never_came() { const ModalAnswerer yes(click_box_button(QMessageBox::Yes)); }

    void failed_check_in_the_answer() {
        // A failing QCOMPARE leaves only the lambda, before anything is clicked. ask() must return
        // all the same, or the child would hang.
        const ModalAnswerer answerer([](QWidget* modal) { QCOMPARE(modal->windowTitle(), QString("其他")); });
        ask();
    }

    void answer_left_the_dialog_open() {
        const ModalAnswerer answerer([](QWidget*) {});
        ask();
    }

    void unexpected_second_dialog() {
        const ModalAnswerer yes(click_box_button(QMessageBox::Yes));
        ask();
        // The one expected dialog is used up by now, so this one has to be reported and still
        // closed.
        ask();
    }

    void disarmed_at_scope_end() {
        {
            const ModalAnswerer yes(click_box_button(QMessageBox::Yes));
            QCOMPARE(ask(), int(QMessageBox::Yes));
        }
        QMessageBox later(QMessageBox::Question, QStringLiteral("以后"), QStringLiteral("继续?"),
                          QMessageBox::Yes | QMessageBox::No);
        // An answerer that outlived its scope would get 200 ms to click Yes first, and the
        // comparison below would see it. With the box as context, the timer is dropped if the box
        // goes away early.
        QTimer::singleShot(200, &later, [&later] { later.button(QMessageBox::No)->click(); });
        QCOMPARE(later.exec(), int(QMessageBox::No));
    }

    void wait_for_a_dialog_that_never_comes() {
        ModalAnswerer yes(click_box_button(QMessageBox::Yes));
        // The timeout is a failure of the case as well as a false result, and outcome() accepts
        // just one failure line, so the end of the scope must not report the same absence again.
        QVERIFY(!yes.wait(100));
    }

    void two_armed_at_once() {
        const ModalAnswerer first(click_box_button(QMessageBox::Yes));
        const ModalAnswerer second(click_box_button(QMessageBox::No));
        ask();
    }
};

class TestModalAnswerer : public QObject {
    Q_OBJECT
private slots:
    // The name goes to the child as its command-line argument and must match a slot exactly. The
    // failure text is matched straight after the slot's name in the output, so it has to be the
    // beginning of the message.
    void outcome_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("failure"); // empty: the case passes
        QTest::newRow("answered") << "answers_the_expected_dialogs"
                                  << "";
        QTest::newRow("never came") << "dialog_never_came"
                                    << "expected 1 dialog(s), 0 came";
        QTest::newRow("failed check") << "failed_check_in_the_answer"
                                      << "Compared values are not the same";
        QTest::newRow("left open") << "answer_left_the_dialog_open"
                                   << "the answer left dialog \"确认\" open";
        QTest::newRow("unexpected") << "unexpected_second_dialog"
                                    << "unexpected dialog \"确认\" after the 1 expected";
        QTest::newRow("disarmed") << "disarmed_at_scope_end"
                                  << "";
        QTest::newRow("wait times out") << "wait_for_a_dialog_that_never_comes"
                                        << "expected 1 dialog(s) within 100 ms, 0 came";
        QTest::newRow("two armed") << "two_armed_at_once"
                                   << "a second dialog answerer was armed while the first still is";
    }
    // A dialog left open would block the case for good; the child is given a minute.
    void outcome() {
        QFETCH(QString, name);
        QFETCH(QString, failure);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the whole environment, so the child keeps the platform settings this
        // process was started with.
        env.insert(CASES_ENV, "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {name});
        QVERIFY(child.waitForStarted());
        const bool finished = child.waitForFinished(60000);
        if (!finished)
            child.kill();
        QVERIFY2(finished, "the case hung on an open dialog");
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // qExec() returns the number of failed test functions, hence exactly 1 for a case that
        // fails.
        QCOMPARE(child.exitCode(), failure.isEmpty() ? 0 : 1);
        // Comparing the two booleans checks both ways: the PASS line must be there for a passing
        // case and absent for a failing one.
        QVERIFY2(out.contains("PASS   : AnswererCases::" + name + "()") == failure.isEmpty(),
                 qPrintable(out));
        if (!failure.isEmpty()) {
            QVERIFY2(out.contains("FAIL!  : AnswererCases::" + name + "() " + failure), qPrintable(out));
            // One fault gives one line, even where an answerer notices it early and is destroyed
            // afterwards.
            QCOMPARE(out.count("FAIL!  : "), 1);
        }
    }
};

// Like QTEST_MAIN, but the same program runs the answerer's cases when the environment asks for them.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The child returns from here without reaching TestModalAnswerer, which would otherwise start
    // children of its own.
    if (qEnvironmentVariableIsSet(CASES_ENV)) {
        AnswererCases cases;
        return QTest::qExec(&cases, argc, argv);
    }
    TestModalAnswerer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_modal_answerer.moc"
