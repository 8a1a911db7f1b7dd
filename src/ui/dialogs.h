// The main window's own dialogs: the shortcut help and the rename prompt.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// One row of the shortcut help: a group title row has an empty key.
struct ShortcutEntry {
    QString group;
    QString action;
    QString keys;
};
extern const QList<ShortcutEntry> SHORTCUT_TABLE;

class ShortcutDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _build();
};

// Asks for a new file stem; the extension is shown and kept by the caller.
class RenameDialog : public QDialog {
    Q_OBJECT
public:
    RenameDialog(const QString& old_stem, const QString& extension, QWidget* parent = nullptr);

    QString entered_text() const;
    QLineEdit* name_edit = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* confirm_button = nullptr;
};
