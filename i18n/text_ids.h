#pragma once

// The string ids of the language pack (i18n/language_pack.txt): every id the program looks up is
// named here once, with its English text. Interface texts are read with GetText, the product
// section's texts with GetProductText.
namespace i18n {

// The four paragraphs about the program: the "Info" box shows them all, the "Info" tab the last two.
inline constexpr int kTextInfoParagraph1 = 1;
inline constexpr int kTextInfoParagraph2 = 2;
inline constexpr int kTextInfoParagraph3 = 3;
inline constexpr int kTextInfoParagraph4 = 4;

inline constexpr int kTextStart = 6;                      // "Start"
inline constexpr int kTextStop = 7;                       // "Stop"
inline constexpr int kTextAbort = 8;                      // "Abort // [ESC]"
inline constexpr int kTextReset = 9;                      // "Reset"
inline constexpr int kTextExportSelected = 10;            // "Export selected"
inline constexpr int kTextExportSelectedToFolder = 11;    // "Export selected to a folder"
inline constexpr int kTextPath = 13;                      // "Path"
inline constexpr int kTextReady = 14;                     // "Ready"
inline constexpr int kTextOld = 16;                       // "Old"
inline constexpr int kTextNew = 17;                       // "New"
inline constexpr int kTextError = 18;                     // "Error"
inline constexpr int kTextSelectHint = 19;                // "Please select one Folder/File in the list"
inline constexpr int kTextPreview = 20;                   // "Preview"
inline constexpr int kTextFree = 21;                      // "Free"
inline constexpr int kTextDate = 22;                      // "Date"
inline constexpr int kTextTime = 23;                      // "Time"
inline constexpr int kTextCurrent = 24;                   // "Current"
inline constexpr int kTextIncludeSubfolders = 25;         // "Includ Subfolder"
inline constexpr int kTextExit = 28;                      // "Exit"
inline constexpr int kTextExportAll = 29;                 // "Export all"
inline constexpr int kTextAreYouSure = 31;                // "Are you sure?"
inline constexpr int kTextCancel = 32;                    // "Cancel"
inline constexpr int kTextItems = 33;                     // "Items"
inline constexpr int kTextCpuThreads = 34;                // "CPU Threads"
inline constexpr int kTextInfo = 36;                      // "Info"
inline constexpr int kTextErrorKind = 37;                 // "Error", a message row's kind
inline constexpr int kTextWarningKind = 38;               // "Warning", a message row's kind
inline constexpr int kTextNoFolderPath = 39;              // "Failed to get directory"
inline constexpr int kTextExportStarting = 40;            // "Start ..."
inline constexpr int kTextTotal = 41;                     // "Total"
inline constexpr int kTextMinutes = 42;                   // "min."
inline constexpr int kTextSeconds = 43;                   // "sec."
inline constexpr int kTextRemaining = 44;                 // "Remaining"
inline constexpr int kTextElapsed = 45;                   // "Elapsed"
inline constexpr int kTextOf = 46;                        // "of"
inline constexpr int kTextPathColumn = 47;                // "Path"
inline constexpr int kTextSizeColumn = 48;                // "Size"
inline constexpr int kTextMessagesColumn = 49;            // "Messages"
inline constexpr int kTextWaitForWritePermission = 50;    // "... wait for write permission"
inline constexpr int kTextSendTo = 51;                    // "Add to Send-To Explorer-Context Menu"
inline constexpr int kTextEditSendTo = 53;                // "Edit Send-To"
inline constexpr int kTextHomepage = 54;                  // "Homepage"
inline constexpr int kTextFaq = 55;                       // "Faq"
inline constexpr int kTextDonate = 56;                    // "Donate"
inline constexpr int kTextExportAllPlus = 57;             // "Export all +"
inline constexpr int kTextEndProgram = 58;                // "end the program"
inline constexpr int kTextShutdown = 59;                  // "PC shutdown"
inline constexpr int kTextOptions = 60;                   // "Options", also the first tab
inline constexpr int kTextInfoTab = 61;                   // "Info"
inline constexpr int kTextProgressTab = 62;               // "Progress"
inline constexpr int kTextLicense = 63;                   // "License"
inline constexpr int kTextImport = 64;                    // "Import"
inline constexpr int kTextMoreTab = 65;                   // "More"
inline constexpr int kTextColor = 66;                     // "Color"
inline constexpr int kTextTransparency = 67;              // "Transparency"
inline constexpr int kTextUseWatermark = 68;              // "Use watermark"
inline constexpr int kTextFolder = 70;                    // "Folder"
inline constexpr int kTextDefender = 71;                  // "Activate protected folder access (Defender)"
inline constexpr int kTextStandby = 80;                   // "PC Standby"
inline constexpr int kTextShutdownIn = 81;                // "PC Shut Down in"
inline constexpr int kTextStandbyIn = 82;                 // "PC Standby in"
inline constexpr int kTextCountdownSeconds = 83;          // "sec."
inline constexpr int kTextTempFolder = 85;                // "Temp folder"
inline constexpr int kTextSendByMail = 86;                // "Send by email"
inline constexpr int kTextSendAllByMail = 87;             // "Send all by email"
inline constexpr int kTextShowMessageList = 88;           // "Show info list view"
inline constexpr int kTextMoreFreeware = 89;              // "More Freeware"
inline constexpr int kTextOk = 90;                        // "OK"
inline constexpr int kTextCancelButton = 91;              // "Cancel"
inline constexpr int kTextExplorerContextMenu = 92;       // "Add to Explorer context menu"
inline constexpr int kTextUninstall = 93;                 // "Uninstall"
inline constexpr int kTextOverwriteOriginal = 94;         // "Overwrite original file"
inline constexpr int kTextCopyOfOriginal = 95;            // "Create a copy of the original file"
inline constexpr int kTextAutoupdate = 107;               // "Autoupdate"
inline constexpr int kTextOpenInExplorer = 110;           // "Open in Explorer"
inline constexpr int kTextPrint = 111;                    // "Print"
inline constexpr int kTextCopyToClipboard = 112;          // "Copy to clipboard"
inline constexpr int kTextCopyOriginalToClipboard = 113;  // "Copy original image to clipboard"
inline constexpr int kTextCreateTempFolders = 120;        // "Automatically create temporary folders"
inline constexpr int kTextSelectNewFolder = 121;          // "Select a new folder"
inline constexpr int kTextDocumentsGroup = 130;           // "Office-Documents"
inline constexpr int kTextImagesGroup = 131;              // "Office-Images"
inline constexpr int kTextInclude = 132;                  // "Include"
inline constexpr int kTextExclude = 133;                  // "Exclude"
inline constexpr int kTextCancelled = 134;                // "Cancellation by user"
// Where pictures are used and which are the same.
inline constexpr int kTextUsedIn = 200;                   // "Used in": the image list's third column
inline constexpr int kTextSlide = 201;                    // "slide %d"
inline constexpr int kTextNotes = 202;                    // "notes %d"
inline constexpr int kTextSlideLayout = 203;              // "slide layout"
inline constexpr int kTextSlideMaster = 204;              // "slide master"
inline constexpr int kTextDocument = 205;                 // "document"
inline constexpr int kTextHeader = 206;                   // "header"
inline constexpr int kTextFooter = 207;                   // "footer"
inline constexpr int kTextFootnotes = 208;                // "footnotes"
inline constexpr int kTextComments = 209;                 // "comments"
inline constexpr int kTextThumbnail = 210;                // "thumbnail"
inline constexpr int kTextNotUsed = 211;                  // "not used"
inline constexpr int kTextSameAsRow = 212;                // "= row %d"
inline constexpr int kTextExportOnce = 213;               // "Export each picture once": item of "Export all +"
inline constexpr int kTextCopiesNotWritten = 214;         // "%d copies were not written again"
inline constexpr int kTextDistinct = 215;                 // "(%d distinct)": after the status line's size
inline constexpr int kTextMailSubject = 240;              // "Juhuuuu I found Kelvasto!"
inline constexpr int kTextMailBody = 241;                 // "Hello, ... I found Kelvasto. ..."
inline constexpr int kTextRecommend = 242;                // "Recommend Kelvasto"
inline constexpr int kTextSendProgram = 243;              // "Send Kelvasto via e-mail"
inline constexpr int kTextDarkTheme = 244;                // "Dark Theme"
inline constexpr int kTextGradientPaint = 245;            // "Gradient Paint"

// The product section.
inline constexpr int kProductNameVersion = 19;  // "Kelvasto 2.45", in the translation template
inline constexpr int kProductHomeFirst = 20;    // the maker's web address for language 0
inline constexpr int kProductHomeOther = 21;    // the maker's web address for every other language
inline constexpr int kProductFaqAddress = 23;   // the FAQ page's address, ending in "/"; the mail's for language 0
inline constexpr int kProductSiteOther = 24;    // the mail's web address for every other language
inline constexpr int kProductSendBack = 25;     // "Thank you for translating ...", the template's head
inline constexpr int kProductTitle = 26;        // "Kelvasto 2.45", the main and progress windows' title

}  // namespace i18n
