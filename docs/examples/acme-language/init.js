// Acme: language support for the Acme PHP toolkit.
//
// The toolkit's functions and class go into the program's PHP library database as the library
// "Acme" (switched on in the Frameworks dialog, completion offers them with the program's own
// pictures). Its constants, which the plug-in knows at run time, are added to the completion
// list whenever the word being typed starts with "acme_", each with the constants' picture.

var AcmeFunctions = [
    // name, arguments, description, return type
    ["acme_connect", "($dsn, array $options = [])", "Opens a connection to an Acme service.",
     "AcmeConnection"],
    ["acme_query", "(AcmeConnection $link, string $sql)", "Runs a query and returns its rows.",
     "array"],
    ["acme_close", "(AcmeConnection $link)", "Closes a connection.", "void"]
];

var AcmeConstants = ["ACME_VERSION", "ACME_TIMEOUT"];

// Pictures of the program's completion list.
var PictureFunction = 10;
var PictureConstant = 17;

function AddAcmeLibrary() {
    // Written anew at each start: the library's rows never pile up.
    AutoCompleteLibrary.DeleteLibrary("Acme");
    for (var i = 0; i < AcmeFunctions.length; i++) {
        var f = AcmeFunctions[i];
        AutoCompleteLibrary.AddPHPEntry("Acme", pitFunction, f[0], f[2], "", pscPublic, false,
                                        f[0] + " " + f[1], "", "", f[3]);
    }
    AutoCompleteLibrary.AddPHPEntry("Acme", pitClass, "AcmeConnection",
                                    "A connection to an Acme service.", "", pscPublic, false, "",
                                    "", "", "");
    // The entries are stored, the library listed and the program's libraries reloaded.
    AutoCompleteLibrary.AddPHPLibrary("Acme");
}

// "auto_complete": Args[4] opens the list, Args[5] shows its pictures.
function OnAutoComplete(CodeType, ACType, Strings, Key, AllowPopup, ShowImages, Args) {
    if (CodeType != ltPHP)
        return;
    var word = AutoComplete.GetWordBeforeCursor("_");
    if (word.toLowerCase().indexOf("acme_") != 0)
        return;
    for (var i = 0; i < AcmeConstants.length; i++) {
        var name = AcmeConstants[i];
        var known = false;
        for (var j = 0; j < AutoComplete.Count(Strings); j++)
            if (AutoComplete.GetCodeWord(j) == name)
                known = true;
        if (known)
            continue;
        // The list's text: the kind, then the name in bold.
        var at = AutoComplete.AddItem(Strings, name, "const{\\rtf\\b " + name + "} ");
        AutoComplete.SetImageIndex(at, PictureConstant);
    }
    Args[4] = true;
    Args[5] = true;
}

AddAcmeLibrary();
Script.ConnectSignal("auto_complete", "OnAutoComplete");

// A panel of its own beside the Library panel, showing the plug-in's page.
var AcmePanel = TDockPanel.Create("Acme", "dockPanelLibrary");
AcmePanel.Show();
Script.CreateScriptableWebkit(AcmePanel, "file://" + Script.Path + "panel.html");
