// Saving what the view shows: the default file name, the dialog that asks where and how large, and the
// JPEG with its EXIF.
#pragma once

#include "metadata/view_exif.h"

#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QLineEdit;
class QRadioButton;

constexpr int WIDE_VIEW_WIDTH = 3840;

// "{stem}_视图_{方位}{度}.jpg" beside the photo; "{stem}_视图.jpg" when the photo has no heading.
QString default_view_path(const QString& photo_path, std::optional<double> view_heading);

struct SaveViewChoice {
    QString path;
    bool wide = false; // WIDE_VIEW_WIDTH pixels wide rather than the view's own size
};

class SaveViewDialog : public QDialog {
    Q_OBJECT
public:
    SaveViewDialog(QWidget* parent, const QString& suggested, QSize view_size, QSize wide_size);
    SaveViewChoice choice() const;

private:
    void _browse();

    QLineEdit* _path = nullptr;
    QRadioButton* _wide = nullptr;
};

struct SaveViewResult {
    bool ok = false;
    QString message; // the Chinese failure text
};

// Writes `image` to `path` as a JPEG whose EXIF is built from the source photo's and `facts`. A file
// that exists at `path` is replaced only when `replace` is set; otherwise it is never touched, also
// when it appears meanwhile.
SaveViewResult write_view_jpeg(const QImage& image, const QString& path, const QString& source_path,
                               const ViewFacts& facts, bool replace);
