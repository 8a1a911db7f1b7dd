#include "app.h"

int main(int argc, char** argv) {
    PanoramaApp app(argc, argv);
    return app.exec();
}
