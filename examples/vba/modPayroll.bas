Attribute VB_Name = "modPayroll"
' Brisel3 from VBA (Excel here; Access and Word differ only where marked).
'
' Import this module and CExeName.cls (File > Import File) and run ShowWeeklyPay: it works right
' away, late bound. Brisel3.dll of Office's bitness must be registered: the 32-bit DLL for 32-bit
' Office, the 64-bit DLL for 64-bit Office (docs\install.md). Copy rates.txt beside the workbook
' to see the success path.
'
' Every procedure that can fail has an error handler. An inner procedure hands the error on to
' its caller with PushRaise; the outermost one (a macro the user starts, an event procedure)
' reports it with PushReport: the "Ekro Error" box, then the entry in the per-user log.
Option Explicit

' False: late binding through CreateObject, no reference needed. True: early binding, through
' Tools > References > PBrisel3 (vtable calls, names checked when compiling).
#Const EARLY_BOUND = False

#If EARLY_BOUND Then
Public gErrors As PBrisel3.CBrisel3
#Else
Public gErrors As Object
#End If

' Init's application parameter is declared As Object and passed by reference, so the variable
' handed to it must be declared As Object too.
Private mApplication As Object

' Creates the handler once; VBA clears module variables when the project is reset, so every
' outermost procedure calls this first and stops when it returns False.
Public Function StartErrors() As Boolean
    If Not gErrors Is Nothing Then
        StartErrors = True
        Exit Function
    End If
    On Error GoTo Failed
    Dim nameSource As CExeName
    Set nameSource = New CExeName
    nameSource.FileName = ThisWorkbook.Name     ' Access: CurrentProject.Name; Word: ThisDocument.Name
    Set mApplication = nameSource
#If EARLY_BOUND Then
    Set gErrors = New PBrisel3.CBrisel3
#Else
    Set gErrors = CreateObject("PBrisel3.CBrisel3")
#End If
    gErrors.Init "Payroll", mApplication, Err
    gErrors.SetProjectName "Payroll"
    StartErrors = True
    Exit Function
Failed:
    ' No handler object (Brisel3.dll not registered, or not of Office's bitness, gives 429), so
    ' nothing to report through.
    Set gErrors = Nothing
    MsgBox "Error " & Err.Number & ": " & Err.Description, vbCritical, "Payroll"
End Function

' The outermost procedure: a macro (Alt+F8, or a button's macro). It reports.
Public Sub ShowWeeklyPay()
    If Not StartErrors() Then Exit Sub
    On Error GoTo Failed
    MsgBox "Weekly pay: " & Format$(WeeklyPay(40), "Currency")
    Exit Sub
Failed:
    ' Without rates.txt beside the workbook the box shows error 53 and the call stack
    '      modPayroll ReadRate
    '      modPayroll WeeklyPay
    '      modPayroll ShowWeeklyPay
    gErrors.PushReport "modPayroll", "ShowWeeklyPay"
End Sub

' A middle procedure: raises to its caller.
Private Function WeeklyPay(ByVal hours As Currency) As Currency
    On Error GoTo Failed
    WeeklyPay = hours * ReadRate()
    Exit Function
Failed:
    gErrors.PushRaise "modPayroll", "WeeklyPay"
End Function

' The innermost procedure, with cleanup: the file is closed on every path, also when Input #
' fails, and the error goes on to the caller with Err's number, source and description unchanged.
Private Function ReadRate() As Currency
    Dim errNumber As Long, errSource As String, errDescription As String
    Dim errHelpFile As String, errHelpContext As Long
    Dim fileNumber As Integer
    On Error GoTo Failed
    fileNumber = FreeFile
    Open ThisWorkbook.Path & "\rates.txt" For Input As #fileNumber   ' 53 "File not found" when missing
    Input #fileNumber, ReadRate                                      ' 13 "Type mismatch" when not a number
Cleanup:
    On Error Resume Next
    If fileNumber <> 0 Then Close #fileNumber
    On Error GoTo 0
    If errNumber <> 0 Then Err.Raise errNumber, errSource, errDescription, errHelpFile, errHelpContext
    Exit Function
Failed:
    gErrors.Push "modPayroll", "ReadRate"
    errNumber = Err.Number: errSource = Err.Source: errDescription = Err.Description
    errHelpFile = Err.HelpFile: errHelpContext = Err.HelpContext
    Resume Cleanup
End Function
