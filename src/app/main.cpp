// Snipwell entry point.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("Snipwell"),
        QStringLiteral("Snipwell is being built; the windows arrive in the next commits."));
    return 0;
}
