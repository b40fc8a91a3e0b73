#pragma once
#include <QString>
#include <QStringList>

// A flat file of name=value lines held in memory. The caller chooses the file; the editor family
// knows no folders of its own. Names compare without regard to ASCII case. Changes are written
// by UpdateFile (atomically) or, as a last resort, by the destructor.
class TEasyIniFile {
public:
    explicit TEasyIniFile(const QString& FileName);
    ~TEasyIniFile();
    TEasyIniFile(const TEasyIniFile&) = delete;
    TEasyIniFile& operator=(const TEasyIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    QString ReadString(const QString& Name, const QString& Default) const;
    void WriteString(const QString& Name, const QString& Value);
    // Writes the lines when they changed; false when the file could not be written, and when it
    // was there but could not be read (writing would replace what it holds with our few lines).
    bool UpdateFile();
    const QStringList& Lines() const { return FLines; }

private:
    int IndexOfName(const QString& Name) const;

    QString FFileName;
    QStringList FLines;
    bool FModified = false;
    bool FUnread = false; // the file exists but was not read
};
