// The cloud platform's result codes and the sentences shown for them.
#include "core/appcontext.h"

#include "core/initlanguage.h"

#include <algorithm>
#include <iterator>

namespace {

// Each row pairs one result code with one string literal. The rows are plain constants that
// nothing writes to, so a lookup needs no lock, no set-up call and no clean-up.
struct CloudResultRow
{
    // The lookup is a binary search on this field, so a row added out of numeric order can be
    // missed, or can hide other rows. Sort by the whole number and not by the leading digits:
    // 80022 belongs after 8020, not among the 80xx rows.
    int code;
    // Points at a literal, so it stays valid for the whole run and must not be freed. Rewording it
    // also changes the key that is handed to Translate. Codes 2150 and 2250 share one wording and
    // therefore one translation; rewording just one of them splits them into two keys.
    const char* text; // English text and translation key
};

// Ascending by code. Some texts stand under two codes; each code keeps its own row.
const CloudResultRow kCloudResults[] = {
    {0, LANG_KEY("Success")},
    {99, LANG_KEY("SDK already expired, Please get a new one")},
    {201, LANG_KEY("Open log file failed")},
    {1001, LANG_KEY("Authentication error,please log in again")},
    {1002, LANG_KEY("User not exist")},
    {1003, LANG_KEY("Your computer time gravely deviates from the standard time, please retry after adjustment")},
    {1004, LANG_KEY("The username and password do not match, please try again")},
    {1005, LANG_KEY("Logged in elsewhere")},
    {1006, LANG_KEY("App type error")},
    {1100, LANG_KEY("Password could not be less than 6 letters")},
    {2000, LANG_KEY("Incorrect data type")},
    {2001, LANG_KEY("Command parameter error")},
    {2002, LANG_KEY("Body parameter error")},
    {2003, LANG_KEY("Body to array error")},
    {2004, LANG_KEY("Lack ID parameter")},
    {2005, LANG_KEY("Lack page parameter")},
    {2006, LANG_KEY("Page parameter must be bigger than 0")},
    {2007, LANG_KEY("Lack page size parameter")},
    {2008, LANG_KEY("Page size parameter must be bigger than 0")},
    {2009, LANG_KEY("Page or page size parameter must be bigger than 0")},
    {2010, LANG_KEY("Lack port parameter")},
    {2011, LANG_KEY("Platform data error")},
    {2012, LANG_KEY("Code type error")},
    {2100, LANG_KEY("Core code error")},
    {2101, LANG_KEY("Incorrect email format")},
    {2102, LANG_KEY("Invalid mobile number")},
    {2103, LANG_KEY("Fail to send activate email, please check email address again")},
    {2104, LANG_KEY("Fail to send activate message,please try again later")},
    {2105, LANG_KEY("Already activated")},
    {2150, LANG_KEY("Incorrect verification code")},
    {2151, LANG_KEY("Edit error")},
    {2152, LANG_KEY("Already registered")},
    {2200, LANG_KEY("User not exist")},
    {2201, LANG_KEY("Submit failed")},
    {2222, LANG_KEY("cloud_info service is expired")},
    {2250, LANG_KEY("Incorrect verification code")},
    {2251, LANG_KEY("Verification code expired, please request again")},
    {2300, LANG_KEY("Platform error,please try again later")},
    {2350, LANG_KEY("Account not exist")},
    {2351, LANG_KEY("Account not valid")},
    {2352, LANG_KEY("Incorrect password")},
    {2400, LANG_KEY("Lack necessary parameter in share")},
    {2450, LANG_KEY("Lack necessary parameter in service")},
    {2500, LANG_KEY("Agent user name and password not match")},
    {2501, LANG_KEY("Agent status invalid")},
    {2502, LANG_KEY("Chip code error")},
    {2503, LANG_KEY("Scheme code error")},
    {2504, LANG_KEY("Product code error")},
    {2505, LANG_KEY("Agent not exist")},
    {2550, LANG_KEY("Fail to obtain device, cannot check ROM")},
    {2600, LANG_KEY("Agent user not exist")},
    {2601, LANG_KEY("Agent status invalid")},
    {2650, LANG_KEY("Latest version already")},
    {2700, LANG_KEY("Message push setting")},
    {2750, LANG_KEY("Corresponding order not found")},
    {2751, LANG_KEY("Already solved")},
    {2752, LANG_KEY("Service expired")},
    {2800, LANG_KEY("Price not obtained")},
    {2850, LANG_KEY("Device info not match")},
    {2851, LANG_KEY("Cloud storage can not open")},
    {2852, LANG_KEY("Corresponding service not found")},
    {2853, LANG_KEY("Service degraded")},
    {2854, LANG_KEY("currency conflict")},
    {2890, LANG_KEY("Cloud storage can not open")},
    {2891, LANG_KEY("Order not found")},
    {2892, LANG_KEY("Service not found")},
    {5001, LANG_KEY("Device ID not exist")},
    {5002, LANG_KEY("No service information")},
    {5003, LANG_KEY("Fail to follow")},
    {5004, LANG_KEY("Already followed")},
    {5005, LANG_KEY("Not followed,cannot cancel")},
    {5006, LANG_KEY("Already added")},
    {5007, LANG_KEY("Failed as you are not device owner")},
    {5008, LANG_KEY("Not shared, cannot cancel")},
    {5009, LANG_KEY("Already public shared")},
    {5010, LANG_KEY("Already shared")},
    {5011, LANG_KEY("Service not opened,cannot close")},
    {5012, LANG_KEY("No device yet, cannot check ROM")},
    {5013, LANG_KEY("Fail to obtain device information,cannot check ROM")},
    {5014, LANG_KEY("Fail to obtain product code, cannot check ROM")},
    {5015, LANG_KEY("Latest ROM already")},
    {5016, LANG_KEY("No product information")},
    {5017, LANG_KEY("No manufacturer information")},
    {5018, LANG_KEY("Fail to obtain device information,cannot check ROM")},
    {5019, LANG_KEY("Fail to set device active time")},
    {7006, LANG_KEY("Device ID not exist")},
    {7007, LANG_KEY("Centre device ID not exist")},
    {7008, LANG_KEY("Query error")},
    {7012, LANG_KEY("This Scenario not exist")},
    {7013, LANG_KEY("Device info not found")},
    {7016, LANG_KEY("New scenario device error")},
    {7018, LANG_KEY("Scenario device replacement error")},
    {7022, LANG_KEY("Pushing message not exist")},
    {7023, LANG_KEY("Specified scenarios not exist")},
    {7024, LANG_KEY("Incorrect message pushing value")},
    {7025, LANG_KEY("Bell reporting query error")},
    {7026, LANG_KEY("Corresponding scenarios query error")},
    {7027, LANG_KEY("Scenarios replacement error")},
    {7036, LANG_KEY("Specified scenarios not exist")},
    {7037, LANG_KEY("Device status error")},
    {7043, LANG_KEY("Status query error")},
    {7044, LANG_KEY("Device IDS request error")},
    {7045, LANG_KEY("Request scenarios error")},
    {7062, LANG_KEY("Parameter transmission error")},
    {7082, LANG_KEY("Parameter transmission error")},
    {8000, LANG_KEY("Invalid access parameter")},
    {8001, LANG_KEY("Fail to resolute domain name,please check network")},
    {8002, LANG_KEY("Unsupported operation")},
    {8003, LANG_KEY("Unknown error")},
    {8004, LANG_KEY("Fail to connect server, please log in again")},
    {8005, LANG_KEY("Fail to connect network")},
    {8006, LANG_KEY("Test error,please check network")},
    {8007, LANG_KEY("Invalid test data")},
    {8008, LANG_KEY("Fail to upload test data")},
    {8009, LANG_KEY("Connection time-out,please try again")},
    {8010, LANG_KEY("Network error-8010")},
    {8011, LANG_KEY("Network error-8011")},
    {8012, LANG_KEY("Network error-8012")},
    {8013, LANG_KEY("Network error-8013")},
    {8014, LANG_KEY("Network error-8014")},
    {8015, LANG_KEY("Network error-8015")},
    {8016, LANG_KEY("Incorrect username/password")},
    {8017, LANG_KEY("Network error-8017")},
    {8018, LANG_KEY("Network error-8018")},
    {8019, LANG_KEY("Network error-8019")},
    {8020, LANG_KEY("Network error-8020")},
    {80022, LANG_KEY("User account or password wrong")},
    {100032, LANG_KEY("Safe guard plan not exist")},
};

} // namespace

// Searches the sorted table and answers null when the code has no row, which leaves the choice of
// a fallback to the caller. Null does not mean success: code 0 has a row of its own and yields
// "Success". The pointer refers to the table's literal, so callers may keep it but do not own it.
const char* CAppContext::CloudResultKey(int code)
{
    // Held in a variable because it serves twice, as the limit of the search and as the mark for
    // "past the last row" tested below.
    const auto end = std::end(kCloudResults);
    // Stops at the first row whose code is not less than the wanted one, which need not be an
    // exact hit: 2012 stops at its own row, while 2013 stops at 2100. The comparator takes the row
    // first and the plain number second because lower_bound calls it in that order.
    const auto it = std::lower_bound(std::begin(kCloudResults), end, code,
                                     [](const CloudResultRow& row, int c) { return row.code < c; });
    // Both tests are needed, in this order. Code 200000 lies beyond the last row, so the search
    // gives end, which must not be dereferenced. Code -1 stops at row 0, and without the equality
    // test it would be reported as "Success".
    return it != end && it->code == code ? it->text : nullptr;
}

// Builds the sentence to show for a code: a known code gives its translated text alone, an unknown
// one gives a general text with the number added, so that the code can still be read off the
// screen. The result is built afresh on each call and nothing is cached here.
QString CAppContext::GetCloudErrorText(int code) const
{
    // Fetched before the branch because both the known and the unknown case translate through it.
    const CInitLanguage* lang = CInitLanguage::GetInstance();
    // The pointer is tested before the conversion, since a null key has to reach the numbered
    // fallback and must not turn into an empty string. The table holds narrow strings, hence the
    // step through UTF-8.
    if (const char* key = CloudResultKey(code))
        return lang->Translate(QString::fromUtf8(key));
    // Without a translation, code 9999 reads "Unknow error(9999)". The two arg calls run one after
    // the other, and each fills the lowest-numbered marker left, so a translation of this text
    // must not contain a marker such as %1 itself, or the code would land there.
    return QStringLiteral("%1(%2)").arg(lang->Translate(QStringLiteral(LANG_KEY("Unknow error")))).arg(code);
}
