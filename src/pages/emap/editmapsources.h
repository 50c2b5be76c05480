#pragma once

#include "widgets/titledialog.h"

#include <functional>

class QLineEdit;
class QPushButton;
class QTextEdit;

// The modal dialog in which the operator picks a picture, names and describes it, to add a map.
// OK copies the picture into the maps folder under a name of its own and keeps that bare file
// name; a copy that fails is reported and the dialog stays open.
class CEditMapSources : public CTitleDialog
{
    Q_OBJECT
public:
    struct Env
    {
        QString mapsFolder;
        std::function<QString(QWidget* parent)> choose;  // default: the open-file dialog
        std::function<void(const QString& text)> inform; // default: a notice
    };

    explicit CEditMapSources(QWidget* parent = nullptr, Env env = {});

    QString PicturePath() const { return m_path; }
    QString PictureName() const { return m_name; }
    QString PictureDescription() const { return m_description; }

public slots:
    void on_browse_clicked();
    void on_ok_clicked();
    void on_cancel_clicked();

private:
    void Tell(const char* key) const;

    QString m_path;
    QString m_name;
    QString m_description;
    QLineEdit* filepath = nullptr;
    QPushButton* browse = nullptr;
    QLineEdit* mapName = nullptr;
    QTextEdit* description = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* cancel = nullptr;
    Env m_env;
};
