#pragma once

#include "core/innermsg.h"
#include "pages/ptz/ptzenv.h"
#include "pages/ptz/ptzrules.h"
#include "widgets/titledialog.h"

#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// The cruise list of a live page's PTZ panel: one table per cruise track (preset, stay time,
// add and delete buttons). OK rewrites the chosen track on the device of the page's active
// window: a clear, then one added point per row.
class CToollistdialog : public CTitleDialog
{
    Q_OBJECT
public:
    CToollistdialog(int page, QWidget* parent = nullptr, CPtzEnv env = {});

    void SelectTour(int index);
    void SetTourName(const QString& name);
    // Remembers the channel and asks the device for the presets and tracks the store lacks.
    void SetChannel(int window, int device, int channel);
    void OnPtzReply(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void ReloadTours();

    // The table of track 1..8 (track 1 for any other number).
    QTableWidget* TourTable(int track) const;
    QVector<CPtzRules::CruiseRow> Rows(int track) const;
    int CurrentTour() const;
    QComboBox* TourIdBox() const { return comTourID; }
    QLineEdit* TourNameEdit() const { return lineTourline; }
    QPushButton* OkButton() const { return btnOk; }
    // The add and delete buttons of a row.
    QPushButton* RowButton(int track, int row, bool add) const;

signals:
    void sig_comTourIDChanged(int index);
    void sig_upTourname(int index, QString name);

public slots:
    void btnOk_click();
    void btnCancel_click();
    void comTourIDChanged(int index);

private slots:
    void btnAdd_click();
    void btnDelete_click();

private:
    void AppendRow(QTableWidget* table, int preset, int stay, int point);
    QWidget* RowButtons(QTableWidget* table);

    int m_nPage;
    CPtzEnv m_env;
    int m_nWindow = -1;
    int m_nDevice = 0;
    int m_nChannel = 0;
    QLabel* labTourID = nullptr;
    QComboBox* comTourID = nullptr;
    QLabel* labTourname = nullptr;
    QLineEdit* lineTourline = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QVector<QTableWidget*> m_tables;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
