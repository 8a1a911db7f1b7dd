// The baseline window of the start-up and idle figures: a QOpenGLWidget that only clears, to the grey
// the view clears to.
#pragma once

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

namespace bench {

class BareView : public QOpenGLWidget {
protected:
    void paintGL() override {
        QOpenGLFunctions* f = context()->functions();
        f->glClearColor(0.05f, 0.05f, 0.05f, 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace bench
