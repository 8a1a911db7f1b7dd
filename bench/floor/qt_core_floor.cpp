// A process that loads Qt Core and does nothing else: the floor under every figure of the companion, which
// links the same library. bench_companion runs it beside exiv2 -pa.
#include <QString>

int main(int argc, char** argv) {
    return argc > 0 && QString::fromLocal8Bit(argv[0]).isEmpty() ? 1 : 0;
}
