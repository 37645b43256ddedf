// JScript client of the error handler, run by cscript: wine cscript //nologo errors.js
// (64-bit: /usr/lib/wine/wine64 cscript //nologo errors.js).
//
// A script has no error object of its own to hand to Init, so the failures it can show are the
// library's own: a call before Init (error 91) and Init with an object that is not an error
// object (error 13). A failed call throws; the exception's number is the HRESULT
// (0x800A0000 + error number) and its message the error's description.
var handler = new ActiveXObject("PBrisel3.CBrisel3");

function show(what, call) {
    try {
        call();
        WScript.Echo(what + ": ok");
    } catch (e) {
        // 0x800A0000 + N carries the run-time error number N.
        var number = e.number >>> 0;
        WScript.Echo(what + ": number 0x" + number.toString(16).toUpperCase() +
                     ((number >>> 16) == 0x800A ? " (error " + (number & 0xFFFF) + ")" : ""));
        WScript.Echo("  message: " + e.message);
    }
}

// JScript passes its arguments by value, so variables and literals both reach the declared
// by-reference BSTR parameters (unlike VBScript variables, which go by reference as Variants).
var projectName = "Script Sample";
show("SetProjectName(projectName)", function () { handler.SetProjectName(projectName); });

// Before Init there is no call stack and no error object.
show("Push before Init", function () { handler.Push("modScript", "main"); });
show("Report before Init", function () { handler.Report(); });

// Init checks that its last argument is an error object. (null is no object at all: the
// dispatcher itself refuses it for an object parameter.)
var notAnErrorObject = new ActiveXObject("Scripting.Dictionary");
show("Init with a dictionary as the error object", function () {
    handler.Init("Script Sample", notAnErrorObject, notAnErrorObject);
});

