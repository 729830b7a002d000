#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName("main");
    window.setWindowTitle("Ridgemere");
    window.resize(1920, 1080);
    window.show();
    return app.exec();
}
