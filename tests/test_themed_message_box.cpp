#include "ui/themed_message_box.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs `look` on the box while it is shown, then closes it, however `look` ends: a failing check that
// throws would otherwise leave the box waiting for an answer until the test's timeout.
void while_shown(ThemedMessageBox& box, const std::function<void()>& look) {
    QTimer::singleShot(0, &box, [&] {
        const std::unique_ptr<ThemedMessageBox, void (*)(ThemedMessageBox*)> closer(
            &box, [](ThemedMessageBox* shown) { shown->done(0); });
        look();
    });
    box.exec();
    QVERIFY2(!box.isVisible(), "the box is still shown");
}

} // namespace

class TestThemedMessageBox : public QObject {
    Q_OBJECT
private slots:
    void holds_minimum_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("informative");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("load error") << int(QMessageBox::Warning) << "加载图片失败: /a.jpg" << QSize(500, 200);
        QTest::newRow("delete question") << int(QMessageBox::NoIcon) << "文件将移至回收站" << QSize(400, 0);
        QTest::newRow("text wider than the minimum")
            << int(QMessageBox::NoIcon) << QString(60, QChar(0x5B57)) << QSize(300, 100);
    }
    void holds_minimum() {
        QFETCH(int, icon);
        QFETCH(QString, informative);
        QFETCH(QSize, minimum);
        QWidget parent;
        parent.setGeometry(100, 100, 1200, 800);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        ThemedMessageBox box(&parent, minimum);
        box.setIcon(QMessageBox::Icon(icon));
        box.setText(QStringLiteral("确定要删除 a.jpg 吗？"));
        box.setInformativeText(informative);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // A style sheet makes the box lay itself out anew; the minimum has to survive that.
        box.set_look(theme::BoxLook::Delete);
        while_shown(box, [&] {
            QVERIFY(box.width() >= minimum.width());
            QVERIFY(box.height() >= minimum.height());
            QVERIFY((box.geometry().center() - parent.geometry().center()).manhattanLength() <= 2);
            // The texts are not squeezed to the edge: the box is wider than they need.
            auto* label = box.findChild<QLabel*>("qt_msgbox_label");
            QVERIFY(label->geometry().right() < box.width() - 8);
        });
    }

    // No style icons on the buttons, texts aligned with the buttons' edge when there is no icon, and the
    // default button shown by its accent border.
    void look() {
        ThemedMessageBox box(nullptr, QSize(400, 0));
        box.setIcon(QMessageBox::NoIcon);
        box.setText(QStringLiteral("确定要删除 a.jpg 吗？"));
        box.setInformativeText(QStringLiteral("文件将移至回收站"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.set_look(theme::BoxLook::Delete);
        while_shown(box, [&] {
            for (QAbstractButton* button : box.buttons())
                QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
            auto* label = box.findChild<QLabel*>("qt_msgbox_label");
            auto* buttons = box.findChild<QDialogButtonBox*>();
            QCOMPARE(label->geometry().left(), buttons->geometry().left());

            QAbstractButton* no = box.button(QMessageBox::No);
            QCOMPARE(static_cast<QAbstractButton*>(box.defaultButton()), no);
            const QImage no_image = no->grab().toImage();
            const QImage yes_image = box.button(QMessageBox::Yes)->grab().toImage();
            QCOMPARE(no_image.pixelColor(no_image.width() / 2, 0), QColor(0x4a, 0x9e, 0xff));
            QCOMPARE(yes_image.pixelColor(yes_image.width() / 2, 0), QColor(0x33, 0x33, 0x33));
        });
    }
};

QTEST_MAIN(TestThemedMessageBox)
#include "test_themed_message_box.moc"
