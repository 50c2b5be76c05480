#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>

class CSetwiseLink;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;

// One settings screen of the library: a block of the device's configuration (of the chosen channel,
// or of the whole device) shown in controls. Every value comes from the device; a save reads the
// block afresh (so what the screen does not show goes back as the device has it), changes what
// the screen shows, writes it and reads it back. Bad input is named and nothing is written.
class CSetwiseScreen : public QWidget
{
    Q_OBJECT
public:
    // stem names the screen's controls: cmb<stem>Channel, btn<stem>Refresh, btn<stem>Save,
    // lab<stem>State.
    CSetwiseScreen(CSetwiseLink* link, int command, bool perChannel, const QString& stem, QWidget* parent = nullptr);

    // A new device: channel and alarm output counts from its description; reads the block again.
    virtual void Reload(int channels, int outputs);
    void ApplyTexts();
    int Command() const { return m_command; }
    int Channel() const;

    QComboBox* cmbChannel = nullptr; // null for a screen of the whole device
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnSave = nullptr;
    QLabel* labState = nullptr;

public slots:
    void Read();
    void Save();

protected:
    // Shows a block the device gave.
    virtual void Show(const QByteArray& block) = 0;
    // Puts the controls into the block; returns the "Setwise." key of what is wrong, or nullptr.
    virtual const char* Fill(QByteArray* block) = 0;
    // Read, change, write, read back; change returns the key of what is wrong, or nullptr.
    bool Write(const std::function<const char*(QByteArray*)>& change);

    // Rows and captions whose texts follow the language.
    void AddRow(const char* key, QWidget* field);
    void AddRow(QWidget* field);
    // The Refresh and Save row and the state line, below the screen's own rows.
    void FinishForm();
    void Caption(QWidget* widget, const char* key);
    void SetState(const char* key);
    // A combo box whose items are the texts of keys, the item data their index.
    void AddItems(QComboBox* combo, const QList<const char*>& keys);

    CSetwiseLink* m_link;
    QFormLayout* m_form = nullptr;
    int m_channels = 0;
    int m_outputs = 0;

private:
    const int m_command;
    QList<QPair<QWidget*, const char*>> m_captions;
    QList<QPair<QComboBox*, QList<const char*>>> m_combos;
    const char* m_state = nullptr;
};
