#pragma once

#include <QPoint>
#include <QWidget>

class CDoubleButton;
class CDoubleLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class XMLTask;

// One task of a plan as a card: the split picture, the name (renamed in place after a double
// click), edit and delete buttons. Cards are dragged onto each other to swap their tasks.
class CTaskItem : public QWidget
{
    Q_OBJECT
public:
    explicit CTaskItem(QWidget* parent = nullptr);

    void SetTask(XMLTask* task);
    void Refresh();
    XMLTask* Task() const { return m_task; }
    QString PicturePath() const { return m_picture; }
    static QString DragText() { return QStringLiteral("?"); }

    // Whether a drag from source carrying data may land here, and the landing itself.
    bool TakesDrop(const QMimeData* data, QObject* source) const;
    void DropFrom(QObject* source, const QMimeData* data);

    CDoubleButton* pushButton = nullptr;
    CDoubleLabel* label = nullptr;
    QLineEdit* lineEdit = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btndelete = nullptr;

signals:
    void sig_btnEditclick();
    void sig_btnDeleteclick();
    void sig_save();
    void sig_swap(long long dragged, long long target);

public slots:
    void slot_OpenEdit();
    void slot_CloseEdit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    XMLTask* m_task = nullptr;
    QString m_picture;
    QPoint m_pressPos;
};
