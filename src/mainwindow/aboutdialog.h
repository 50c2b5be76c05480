#pragma once

#include "widgets/titledialog.h"

class QLabel;

// The product's icon and up to six facts of Config.ini [About] (name, version, release date,
// e-mail, home page, contact number); a fact without a value hides its row.
class CAboutDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};
