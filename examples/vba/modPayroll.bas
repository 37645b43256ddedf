Attribute VB_Name = "modPayroll"
' Brisel3 from VBA (Excel here; Access and Word differ only where marked).
'
' Import this module and CExeName.cls (File > Import File). Brisel3.dll of Office's bitness must
' be registered: the 32-bit DLL for 32-bit Office, the 64-bit DLL for 64-bit Office.
'
' Every procedure that can fail has an error handler. An inner procedure hands the error on to
' its caller with PushRaise; the outermost one (a macro the user starts, an event procedure)
' reports it with PushReport: the "Ekro Error" box, then the entry in the per-user log.
Option Explicit

' True: early binding, through Tools > References > PBrisel3 (vtable calls, names checked when
' compiling). False: late binding through CreateObject, no reference needed.
#Const EARLY_BOUND = True

#If EARLY_BOUND Then
Public gErrors As PBrisel3.CBrisel3
#Else
Public gErrors As Object
#End If

' Init's application parameter is declared As Object and passed by reference, so the variable
' handed to it must be declared As Object too.
Private mApplication As Object

' Creates the handler once; VBA clears module variables when the project is reset, so every
' outermost procedure calls this first.
Public Sub StartErrors()
    If Not gErrors Is Nothing Then Exit Sub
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
End Sub

' The outermost procedure: a macro (Alt+F8, or a button's macro). It reports.
Public Sub ShowWeeklyPay()
    StartErrors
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

' The innermost procedure: the error arises here and goes on to the caller, with Err's number,
' source and description unchanged.
Private Function ReadRate() As Currency
    On Error GoTo Failed
    Dim fileNumber As Integer
    fileNumber = FreeFile
    Open ThisWorkbook.Path & "\rates.txt" For Input As #fileNumber   ' 53 "File not found" when missing
    Input #fileNumber, ReadRate
    Close #fileNumber
    Exit Function
Failed:
    gErrors.PushRaise "modPayroll", "ReadRate"
End Function
