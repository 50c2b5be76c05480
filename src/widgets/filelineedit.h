#pragma once

#include <QLineEdit>

#include <functional>

class QPushButton;

// A path field that takes no keyboard focus, with a chooser button at its right end.
// fileMode 1 chooses a WAV file, 2 an XML file, anything else a folder (or, with binFilter,
// a firmware file). A chosen file is taken only when it can be opened for reading.
class CFileLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CFileLineEdit(QWidget* parent = nullptr);

    int fileMode = 0;
    bool binFilter = false;

    // The platform's choosers, replaceable for tests. An empty result means cancelled.
    struct Choosers
    {
        std::function<QString(QWidget*, const QString& caption, const QString& dir, const QString& filter)> openFile;
        std::function<QString(QWidget*, const QString& caption, const QString& dir)> existingFolder;
    };
    void SetChoosers(Choosers choosers) { m_choosers = std::move(choosers); }
    QPushButton* Button() const { return m_pButton; }

public slots:
    void button_click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void TakeFile(const QString& name);

    QPushButton* m_pButton = nullptr;
    Choosers m_choosers;
};
