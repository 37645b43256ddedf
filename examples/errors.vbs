' VBScript client of the error handler, run by cscript: wine cscript //nologo errors.vbs
' (64-bit: /usr/lib/wine/wine64 cscript //nologo errors.vbs).
'
' A script has no error object of its own to hand to Init, so the failures it can show are the
' library's own: a call before Init (error 91) and Init with an object that is not an error
' object (error 13). With On Error Resume Next a failed call sets Err and the script goes on.
Option Explicit

Dim handler
Set handler = CreateObject("PBrisel3.CBrisel3")

Sub Show(what)
    If Err.Number = 0 Then
        WScript.Echo what & ": ok"
    Else
        WScript.Echo what & ": Err.Number " & Err.Number
        WScript.Echo "  Err.Source: " & Err.Source
        WScript.Echo "  Err.Description: " & Err.Description
    End If
    Err.Clear
End Sub

On Error Resume Next

' Every text parameter is declared ByRef BSTR. VBScript passes a variable by reference as a
' Variant, which the dispatcher refuses for a BSTR* parameter (Type mismatch, 13). A literal, or
' a variable in parentheses (an expression, so passed by value), is accepted.
Dim projectName
projectName = "Script Sample"
handler.SetProjectName projectName
Show "SetProjectName projectName"
handler.SetProjectName (projectName)
Show "SetProjectName (projectName)"
handler.SetProjectName "Script Sample"
Show "SetProjectName ""Script Sample"""

' Before Init there is no call stack and no error object.
handler.Push "modScript", "Main"
Show "Push before Init"
handler.Report
Show "Report before Init"

' Init checks that its last argument is an error object.
Dim notAnErrorObject
Set notAnErrorObject = CreateObject("Scripting.Dictionary")
handler.Init "Script Sample", (notAnErrorObject), (notAnErrorObject)
Show "Init with a dictionary as the error object"

' Nothing for both objects is accepted: the stack exists now, so Push works, but Report still
' needs an error object to read the error from.
handler.Init "Script Sample", Nothing, Nothing
Show "Init with Nothing"
handler.Push "modScript", "Main"
Show "Push after Init"
handler.Report
Show "Report without an error object"
