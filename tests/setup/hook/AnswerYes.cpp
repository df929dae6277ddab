// Loaded into the client with LD_PRELOAD by the setup tests: the client's
// message boxes show nothing and answer Yes (or OK) at once, and each one
// asked is appended to the file KV_ANSWERS_LOG names ("caption|text").
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace {

void Record(const QString& caption, const QString& text)
{
    const char* log = std::getenv("KV_ANSWERS_LOG");
    if (!log)
        return;
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s|%s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        std::fclose(f);
    }
}

} // namespace

QMessageBox::StandardButton QMessageBox::question(QWidget*, const QString& title, const QString& text,
                                                  StandardButtons, StandardButton)
{
    Record(title, text);
    return QMessageBox::Yes;
}

QMessageBox::StandardButton QMessageBox::information(QWidget*, const QString& title, const QString& text,
                                                     StandardButtons, StandardButton)
{
    Record(title, text);
    return QMessageBox::Ok;
}

QMessageBox::StandardButton QMessageBox::warning(QWidget*, const QString& title, const QString& text,
                                                 StandardButtons, StandardButton)
{
    Record(title, text);
    return QMessageBox::Ok;
}
