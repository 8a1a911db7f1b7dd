/*
 * Saves a picture of the view as a JPEG that carries EXIF data drawn from its source photo.
 * default_view_path proposes a name beside the photo, SaveViewDialog collects a path and one of
 * two sizes without writing anything, and write_view_jpeg encodes the finished image, joins in the
 * EXIF block and puts the file on disk. Failures come back as text in the result, and no function
 * here shows them.
 */
#include "ui/view_saver.h"

#include "exif/exif_reader.h"
#include "exif/exif_writer.h"
#include "geo/geo.h"
#include "platform/file_ops.h"
#include "utils/error_text.h"
#include "view/jpeg_encode.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cmath>

// For "a.b.jpg" and a heading of 359.6 the name is "a.b_视图_北0.jpg": only the last suffix is
// dropped. Without a heading the last part is left out. Whether the file already exists is not
// looked at.
QString default_view_path(const QString& photo_path, std::optional<double> view_heading) {
    const QFileInfo photo(photo_path);
    QString name = photo.completeBaseName() + QStringLiteral("_视图");
    if (view_heading) {
        // The same rounding as the compass text: 359.6 is 北 0.
        const long degrees = std::lround(geo::normalize_degrees(*view_heading)) % 360;
        // The compass point is taken from the rounded degrees, so that the two always agree in the
        // name.
        name += QStringLiteral("_%1%2")
                    .arg(QString::fromStdString(geo::compass_point(static_cast<double>(degrees))))
                    .arg(degrees);
    }
    return photo.dir().filePath(name + QStringLiteral(".jpg"));
}

// The layouts and widgets belong to the dialog. Only the path field and the wide option are kept
// as members, since with two exclusive options the state of one tells both.
SaveViewDialog::SaveViewDialog(QWidget* parent, const QString& suggested, QSize view_size, QSize wide_size)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("保存视图"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(10);

    auto* path_row = new QHBoxLayout();
    _path = new QLineEdit(suggested, this);
    auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
    connect(browse, &QPushButton::clicked, this, &SaveViewDialog::_browse);
    path_row->addWidget(_path, 1);
    path_row->addWidget(browse);
    layout->addLayout(path_row);

    auto* own = new QRadioButton(
        QStringLiteral("视图大小 (%1 × %2)").arg(view_size.width()).arg(view_size.height()), this);
    // Both %1 take the width: 4096 by 2304 reads "4096 像素宽 (4096 × 2304)".
    _wide = new QRadioButton(
        QStringLiteral("%1 像素宽 (%1 × %2)").arg(wide_size.width()).arg(wide_size.height()), this);
    own->setChecked(true);
    auto* sizes = new QButtonGroup(this);
    sizes->addButton(own);
    sizes->addButton(_wide);
    layout->addWidget(own);
    layout->addWidget(_wide);

    auto* buttons = new QHBoxLayout();
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    // Enter in the path field then saves.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Gives the path as typed, apart from spaces at its ends; it may be empty or lack a suffix.
SaveViewChoice SaveViewDialog::choice() const {
    return {_path->text().trimmed(), _wide->isChecked()};
}

void SaveViewDialog::_browse() {
    // The overwrite question comes later, from the save itself.
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("保存视图"), _path->text(),
                                                        QStringLiteral("JPEG 图片 (*.jpg *.jpeg)"), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    // A cancelled file dialog returns empty text, and the path typed before is kept.
    if (!chosen.isEmpty())
        _path->setText(chosen);
}

namespace {

// The detail goes on a second line, which is left out when there is none.
QString failure(const QString& what, const std::string& detail) {
    return QStringLiteral("保存视图失败: %1").arg(what) +
           (detail.empty() ? QString()
                           : QStringLiteral("\n") + QString::fromStdString(chinese_error_text(detail)));
}

// A new file that never replaces one: written aside in the same folder, then renamed into place only
// while nothing is there.
SaveViewResult write_new_file(const QString& path, const std::vector<uint8_t>& bytes) {
    // The same folder keeps the rename within one file system. Until auto-remove is switched off,
    // every early return deletes this file, so a failed save leaves no remnant.
    QTemporaryFile temporary(QFileInfo(path).dir().filePath(QStringLiteral(".vellmark-view-XXXXXX")));
    if (!temporary.open())
        return {false,
                failure(QStringLiteral("无法在目标文件夹中写入"), temporary.errorString().toStdString())};
    const qint64 size = static_cast<qint64>(bytes.size());
    // A short write counts as a failure. The flush brings out errors of buffered data now, while
    // they can still be reported, before the file gets its final name.
    if (temporary.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !temporary.flush())
        return {false, failure(QStringLiteral("写入失败"), temporary.errorString().toStdString())};
    // QTemporaryFile creates its file for the owner alone; the saved picture should be readable by
    // others like an ordinary file.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    temporary.close();
    const platform::RenameNoReplaceResult renamed =
        platform::rename_no_replace(temporary.fileName().toStdString(), path.toStdString());
    if (!renamed.ok)
        return {false,
                failure(QStringLiteral("无法保存为 %1").arg(QFileInfo(path).fileName()), renamed.error)};
    // The file now lives under its final name, so the destructor must no longer try to delete it.
    temporary.setAutoRemove(false);
    return {true, {}};
}

} // namespace

// Everything is prepared in memory before the target is touched, so a failure in encoding or EXIF
// leaves the disk as it was. The source is read before the write too, so its EXIF is still found
// when path names the source photo itself.
SaveViewResult write_view_jpeg(const QImage& image, const QString& path, const QString& source_path,
                               const ViewFacts& facts, bool replace) {
    if (image.isNull())
        return {false, failure(QStringLiteral("无法绘制视图"), {})};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The stride is passed on because QImage pads its rows to 4 bytes: 101 pixels take 303 bytes
    // in a row of 304.
    const JpegEncodeResult encoded =
        encode_jpeg(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()));
    if (!encoded.ok)
        return {false, failure(QStringLiteral("JPEG 编码失败"), encoded.error)};

    const exif::ReadResult source = exif::read_exif_from_file(source_path.toStdString());
    // The size in the EXIF must be that of the encoded picture, whatever the caller's facts say.
    ViewFacts sized = facts;
    sized.width = rgb.width();
    sized.height = rgb.height();
    // A source whose EXIF cannot be read does not stop the save: the block is then built from the
    // facts alone.
    const ViewExifResult block = view_exif(source.ok ? &source.exif : nullptr, sized);
    if (!block.ok)
        return {false, failure(QStringLiteral("无法生成 EXIF"), block.error)};
    const exif::InsertSpansResult joined =
        exif::insert_exif(encoded.bytes.data(), encoded.bytes.size(), block.tiff);
    if (!joined.ok)
        return {false, failure(QStringLiteral("无法写入 EXIF"), joined.error)};

    // Without leave to replace, a file that appeared at the path in the meantime makes the save
    // fail and stays untouched.
    if (!replace)
        return write_new_file(path, joined.joined());
    const platform::FileResult written = platform::write_file_atomically(path.toStdString(), joined.parts);
    if (!written.ok)
        return {false,
                failure(QStringLiteral("无法保存为 %1").arg(QFileInfo(path).fileName()), written.error)};
    return {true, {}};
}
