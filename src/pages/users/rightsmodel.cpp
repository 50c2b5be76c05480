/*
 * Turns menu rights and channel rights between bits, labels and stored text, and combines the
 * rights of users and roles. One table of menu bits feeds the offered boxes, their mask and the
 * lookup by label. Channel rights are decimal bit sets in a string map, with two fixed entries
 * standing for all channels and none. Apart from RefreshRightsInForce, which fills the application
 * context from the user store, the functions work on their arguments and fixed tables.
 */
#include "pages/users/rightsmodel.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/initlanguage.h"
#include "core/toolfunction.h"

const QVector<CRightsModel::MenuRightLabel>& CRightsModel::MenuRightLabels()
{
    // Built once on the first call and shared by reference afterwards. The row order is also the
    // order OfferedBits returns.
    static const QVector<MenuRightLabel> labels{
        {MENU_RIGHT_LIVE_VIEW, LANG_KEY("User.Live view"), true},
        {MENU_RIGHT_PLAYBACK, LANG_KEY("User.Playback"), true},
        {MENU_RIGHT_EVENT, LANG_KEY("User.event"), true},
        {MENU_RIGHT_ACCESS, LANG_KEY("User.Access"), false},
        {MENU_RIGHT_INTERCOM, LANG_KEY("User.Intercom"), false},
        {MENU_RIGHT_VIDEO_WALL, LANG_KEY("User.Video Wall"), false},
        {MENU_RIGHT_PEOPLE_COUNTING, LANG_KEY("User.People Counting"), false},
        {MENU_RIGHT_LOG, LANG_KEY("User.Log"), true},
        {MENU_RIGHT_DEVICES, LANG_KEY("User.Devices"), true},
        {MENU_RIGHT_DEVICES_CFG, LANG_KEY("User.Devices CFG"), true},
        {MENU_RIGHT_EVENT_CONFIG, LANG_KEY("User.Event Config"), true},
        {MENU_RIGHT_TOUR_TASK, LANG_KEY("User.Toue&Task"), true},
        {MENU_RIGHT_RECORD_PLAN, LANG_KEY("User.Record Plan"), true},
        {MENU_RIGHT_USER, LANG_KEY("User.User"), true},
        {MENU_RIGHT_SYSTEM_CONFIG, LANG_KEY("User.System Config"), true},
        {MENU_RIGHT_EMAP, LANG_KEY("User.E-Map"), true},
    };
    return labels;
}

QVector<int> CRightsModel::OfferedBits(const QString& roleName)
{
    QVector<int> bits;
    const bool admin = roleName == QLatin1String("admin");
    for (const MenuRightLabel& l : MenuRightLabels()) {
        if (!l.offered || (l.bit == MENU_RIGHT_USER && !admin))
            continue;
        bits.append(l.bit);
    }
    return bits;
}

int CRightsModel::OfferedMask(const QString& roleName)
{
    // For "admin" the table gives 0xE1FF, all sixteen bits without the four not offered (0x1E00).
    // Any other role also lacks MENU_RIGHT_USER and gets 0xE1FB.
    int mask = 0;
    for (int bit : OfferedBits(roleName))
        mask |= bit;
    return mask;
}

const char* CRightsModel::ChannelKindKey(int kind)
{
    switch (kind) {
    case CHANNEL_KIND_PREVIEW: return LANG_KEY("User.Preview");
    case CHANNEL_KIND_PLAYBACK: return LANG_KEY("User.Playback");
    case CHANNEL_KIND_BACKUP: return LANG_KEY("User.Backup");
    case CHANNEL_KIND_PTZ: return LANG_KEY("User.PTZ");
    case CHANNEL_KIND_EFOCUS: return LANG_KEY("User.E_focus");
    default: return "";
    }
}

QString CRightsModel::EncodeMenuRight(int mask, const QString& owner)
{
    QString hex;
    // The owner's name is part of the encryption, so after a rename the mask has to be encoded
    // again under the new name to stay readable.
    if (!EncryptPasswordToHex(QString::number(mask), hex, owner))
        return QString();
    return hex;
}

int CRightsModel::DecodeMenuRight(const QString& hex, const QString& owner)
{
    QString text;
    if (owner.isEmpty() || !DecryptPasswordFromHex(hex, text, owner))
        return 0;
    return LeadingInt(text);
}

int CRightsModel::LabelToBit(const QString& text)
{
    int mask = 0;
    // Labels are compared in the language now in use, so the text must come from the same
    // language; an unknown text gives 0.
    CInitLanguage* lang = CInitLanguage::GetInstance();
    for (const MenuRightLabel& l : MenuRightLabels())
        if (lang->Translate(QString::fromLatin1(l.key)) == text)
            mask |= l.bit;
    return mask;
}

QString CRightsModel::ChannelKey(int device, int channel)
{
    return QStringLiteral("%1:%2").arg(device).arg(channel);
}

ChannelRight CRightsModel::AllChannels()
{
    return ChannelRight{{QStringLiteral("admin"), QStringLiteral("admin")}};
}

ChannelRight CRightsModel::NoChannels()
{
    return ChannelRight{{QStringLiteral("add"), QStringLiteral("add")}};
}

namespace {
qlonglong Number(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok ? v : 0;
}
} // namespace

bool CRightsModel::HasChannelRight(const ChannelRight& map, const QString& key, int kindBit)
{
    // The fixed entries are tested before the key, "admin" first, so a map holding both grants
    // every channel.
    if (map.value(QStringLiteral("admin")) == QLatin1String("admin"))
        return true;
    if (map.value(QStringLiteral("add")) == QLatin1String("add"))
        return false;
    const auto it = map.constFind(key);
    // The value "5" holds bits 1 and 4: it grants kinds 0 and 2, while kind 1, with bit 2, is
    // refused.
    return it != map.cend() && (Number(it.value()) & kindBit) != 0;
}

void CRightsModel::MergeChannelRights(ChannelRight& target, const ChannelRight& source)
{
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        auto found = target.find(it.key());
        if (found == target.end())
            target.insert(it.key(), it.value());
        else
            found.value() = QString::number(Number(found.value()) | Number(it.value()));
    }
}

void CRightsModel::RestrictChannelRights(ChannelRight& user, const ChannelRight& role)
{
    for (auto it = user.begin(); it != user.end(); ++it) {
        const auto r = role.constFind(it.key());
        // A user's "7" under a role's "5" becomes "5". The entry stays in the map even when
        // nothing is left of it.
        it.value() = r == role.cend() ? QStringLiteral("0") : QString::number(Number(it.value()) & Number(r.value()));
    }
}

bool CRightsModel::NameFits(const QString& name)
{
    // Counted in bytes, not characters, so a name with accented letters reaches the limit sooner.
    return !name.isEmpty() && name.toUtf8().size() <= kMaxNameBytes;
}

void CRightsModel::RefreshRightsInForce(const QString& user)
{
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->nMenuRight = DecodeMenuRight(XMLUserInfo::GetUserRight(user), user);
    ctx->mapChannelRight.clear();
    if (ctx->bAdministrator)
        ctx->mapChannelRight = AllChannels();
    else
        XMLUserInfo::GetUserChannelRights(ctx->mapChannelRight, user);
    // Comes last, since the context must already hold the new channel map when the device rights
    // are built.
    ctx->BuildDeviceRights();
}
