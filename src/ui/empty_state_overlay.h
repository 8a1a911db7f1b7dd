// The invitation shown over the panorama view while it has no photo: logo, title and hints. It is an
// ordinary child widget, painted by the raster engine into the window's backing store and blended over
// the GL frame, so that the first frame at start-up costs the view a clear and no GL painting.
#pragma once

#include <QPixmap>
#include <QWidget>

class EmptyStateOverlay : public QWidget {
public:
    explicit EmptyStateOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The logo scaled to fit its 128 x 128 box; null when there is none.
    const QPixmap& _logo();

    bool _logo_looked_up = false;
    QPixmap _logo_pixmap;
};
