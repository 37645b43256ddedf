Attribute VB_Name = "modMain"
' The program's start and its one error handler object.
'
' Every procedure that can fail has an error handler. An inner procedure hands the error on to
' its caller with PushRaise; the outermost one (an event procedure such as a Click handler)
' reports it with PushReport: the "Ekro Error" box, then the entry in the per-user log.
' Brisel3 collects the module and procedure names on the way up, innermost first.
Option Explicit

' Early bound through Project > References > PBrisel3 (the registered 32-bit Brisel3.dll).
Public gErrors As PBrisel3.CBrisel3

Sub Main()
    On Error GoTo Failed
    Set gErrors = New PBrisel3.CBrisel3
    ' App supplies EXEName, shown after the error's source; Err is the error every handler reads.
    gErrors.Init App.Title, App, Err
    gErrors.SetProjectName App.Title
    frmMain.Show
    Exit Sub
Failed:
    ' No handler object yet (Brisel3.dll not registered gives 429), so nothing to report through.
    MsgBox "Error " & Err.Number & ": " & Err.Description, vbCritical, App.Title
End Sub

' The hourly rate from rates.txt beside the program (the sample ships one). An inner procedure
' with cleanup: the file is closed on every path, also when Input # fails, and the error goes on
' to the caller with Err's number, source and description unchanged.
Public Function ReadRate() As Currency
    Dim errNumber As Long, errSource As String, errDescription As String
    Dim errHelpFile As String, errHelpContext As Long
    Dim fileNumber As Integer
    On Error GoTo Failed
    fileNumber = FreeFile
    Open App.Path & "\rates.txt" For Input As #fileNumber   ' 53 "File not found" when missing
    Input #fileNumber, ReadRate                              ' 13 "Type mismatch" when not a number
Cleanup:
    On Error Resume Next
    If fileNumber <> 0 Then Close #fileNumber
    On Error GoTo 0
    If errNumber <> 0 Then Err.Raise errNumber, errSource, errDescription, errHelpFile, errHelpContext
    Exit Function
Failed:
    gErrors.Push "modMain", "ReadRate"
    errNumber = Err.Number: errSource = Err.Source: errDescription = Err.Description
    errHelpFile = Err.HelpFile: errHelpContext = Err.HelpContext
    Resume Cleanup
End Function
