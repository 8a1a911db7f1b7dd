/*
 * Runs the application; without a main window it ends with 1.
 */
#include "app.h"

int main(int argc, char** argv) {
    PanoramaApp app(argc, argv);
    if (!app.main_window)
        return 1;
    return app.exec();
}
