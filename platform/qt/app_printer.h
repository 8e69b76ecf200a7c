// The application's printer: the printer, paper and orientation that printing uses. Page setup
// starts from it and makes the printer chosen there the application's printer.
//
// The printer choice lists the system's printers and a PDF file. Without a system printer the PDF
// file is the application's printer: a PDF printer without a file name writes each print to a new
// file in the user's documents folder (the home folder without one) and says where.
#pragma once

#include <QString>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/folder_handles.h"

class QPrinter;
class QWidget;

namespace platform {

// Made on first use (DefaultPrinter), lives until the process ends.
QPrinter& ApplicationPrinter();

// Takes over the printer (or the PDF file), paper and orientation of another printer object
// (margins stay).
void SetApplicationPrinter(const QPrinter& chosen);

// Makes the printer a PDF file (empty: a new file for each print).
void SetPdfFile(QPrinter& printer, const QString& file);

// The system's default printer, or a PDF file without a name when the system offers no printer.
void MakeDefaultPrinter(QPrinter& printer);

// The choice of printer: the system's printers and "PDF file" with its file name (empty: a new file
// for each print). On OK the printer takes the choice; false when cancelled.
bool ChoosePrinter(QPrinter& printer, QWidget* parent);
// The text of the PDF entry in the choice.
inline constexpr const char* kPdfPrinterName = "PDF file";

// A new PDF file of a print, made in the folder where prints to a PDF file go: the pages go to a
// temporary beside the name the file is meant to have, which takes that name (or the next free one)
// only when the print is complete.
struct NewPdfFile {
    NewPdfFile() = default;
    ~NewPdfFile(); // removes a temporary not put in place
    NewPdfFile(const NewPdfFile&) = delete;
    NewPdfFile& operator=(const NewPdfFile&) = delete;

    int fd = -1;                      // the temporary, open for writing; -1 when none could be made
    FolderHandle folder;              // the folder it is in
    std::filesystem::path folderPath; // that folder's name
    std::string base;                 // the document's name as a file name, without ".pdf"
    int number = 1;                   // the name's number: 1 "BASE.pdf", n "BASE (n).pdf"
    std::string name;                 // the file's name there
    std::string temp;                 // the temporary's name there
    QString path;                     // the file's name in full, as messages give it
    QString refused; // the documents folder was refused (a sentence naming it): the home is used
    QString why;     // why no file was made, naming the folder

    // Closes and removes the temporary (the print failed); nothing else changes.
    void Remove();
    // Writes the temporary out, closes it and gives it the file's name, or the next free one when that
    // was taken meanwhile (name and path then tell which). False with errno in *error, and the
    // temporary removed, when any of it fails.
    bool Commit(int* error);
};
// Opens the user's documents folder as the user's own (never making it), else the home the same way,
// and makes the temporary there (CreateSiblingFileAt: O_CREAT|O_EXCL|O_NOFOLLOW) beside the first
// free name of the document's name (characters a file name cannot hold replaced) with ".pdf",
// "NAME (2).pdf" and so on when the name is taken (by a link too). A document's name too long for the
// folder's names is cut where a character starts, so that "NAME (99999).pdf" fits.
std::unique_ptr<NewPdfFile> MakeNewPdfFile(const QString& documentName);
// The folder of those files as the printer choice names it: the user's documents folder when it
// exists, else the home folder.
QString PdfFolder();

// A printer with a printer name or PDF file name, as messages name it.
QString PrinterDisplayName(const QPrinter& printer);

} // namespace platform
