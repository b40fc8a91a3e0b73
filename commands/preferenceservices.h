#pragma once
// What the Preferences reach of the subsystems above the command table: the Add Tool dialog of
// the external tools, the folder-mapping dialog of the projects, the built-in web server's
// settings, the spell checker's set-up, the account and AI-credit requests of the AI
// assistant, and the Language Browser's reload. Each subsystem sets its hook when it comes; a
// button whose hook is empty is disabled, and an empty hook leaves its step undone.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The fields of the Add Tool dialog: a tool's (or a browser's) name, program and parameters.
struct TToolFields {
    QString Name;
    QString Path;
    QString Params;
    // A standard browser: its name cannot be changed.
    bool NameReadOnly = false;
    // A browser: the parameters are the quoted "%file" and cannot be changed.
    bool ParamsFixed = false;
};

struct TPreferencesServices {
    // The Add Tool dialog over Parent, on Fields; true on OK with Fields filled (it refuses OK
    // while the name or the program is empty).
    std::function<bool(QWidget* Parent, TToolFields& Fields)> OnAddTool;
    // The Add Folder Mapping dialog: the local folder and its address, normalised; true on OK.
    std::function<bool(QWidget* Parent, QString& Local, QString& Address)> OnEditFolderMapping;
    // The built-in web server's settings window, made when needed and shown modally.
    std::function<void(QWidget* Parent)> OnWebServerSettings;
    // The spell checker's set-up dialog.
    std::function<void(QWidget* Parent)> OnConfigureSpellChecker;
    // The account requests; each completes later on the UI thread, storing or clearing the
    // account token and calling TfmPreferences::AccountToControls while the dialog is shown.
    std::function<void(const QString& Email, const QString& Password)> OnLogin;
    std::function<void(const QString& Email, const QString& Password)> OnRegister;
    std::function<void()> OnLogout;
    // The remaining AI credits of the stored account; Completion runs on the UI thread with
    // the HTTP status and the reply's body.
    std::function<void(std::function<void(int Status, const QByteArray& Body)> Completion)>
        OnRequestRemainingCredits;
    // The models an OpenAI-compatible endpoint serves (its "models" address), asked with Key;
    // Completion runs later on the UI thread with them, or with the error in words.
    std::function<void(const QString& Address, const QString& Key,
                       std::function<void(const QStringList& Models, const QString& Error)>)>
        OnListEndpointModels;
    // One small question to the endpoint's Model; Completion runs later on the UI thread with
    // whether it answered and the answer or the error in words.
    std::function<void(const QString& Address, const QString& Key, const QString& Model,
                       std::function<void(bool Answered, const QString& Text)>)>
        OnTestEndpoint;
    // The Language Browser reloads its markup data for no document type.
    std::function<void()> OnLanguageBrowserReload;
    // The preview-browser menu is filled again from the browser list.
    std::function<void()> OnBrowsersChanged;
};
TPreferencesServices& PreferencesServices();

// The AI engine names as the Preferences offer them: "Claude Opus thinking" and "Claude Sonnet
// thinking" stand for their plain engines, which the stored setting names with the thinking.
QString PlainEngineName(const QString& Name);
QString ThinkingEngineName(const QString& Name);
// The offered engines (AIModelListText), each thinking variant as its plain name, each once.
QStringList EngineListWithoutThinking();
