#pragma once

#include <QString>
#include <QtDebug>

#include <functional>

// Where toolkit controls show a message that needs only OK. The program installs the modal
// message box at start-up; tests install a recorder. Without one the text goes to the log.
class CMessageSeam
{
public:
    using Handler = std::function<void(const QString& text)>;

    static void Install(Handler handler) { Slot() = std::move(handler); }
    static void Show(const QString& text)
    {
        if (const Handler& handler = Slot())
            handler(text);
        else
            qWarning().noquote() << text;
    }

private:
    static Handler& Slot()
    {
        static Handler handler;
        return handler;
    }
};
