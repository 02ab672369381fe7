// veldmark-icon: the program's own icon (the window's XPM) as a square PNG of the given size
// for the desktop's icon theme, its pixels kept sharp.
//   veldmark-icon ICON.xpm SIZE OUT.png
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: veldmark-icon ICON.xpm SIZE OUT.png\n");
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    if (icon.isNull() || size <= 0) {
        std::fprintf(stderr, "veldmark-icon: cannot read %s, or no size given\n", argv[1]);
        return 1;
    }
    const QImage scaled = icon.scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (!scaled.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "veldmark-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
