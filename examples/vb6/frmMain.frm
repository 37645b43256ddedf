VERSION 5.00
Begin VB.Form frmMain 
   Caption         =   "Payroll"
   ClientHeight    =   1215
   ClientLeft      =   60
   ClientTop       =   345
   ClientWidth     =   4335
   LinkTopic       =   "Form1"
   ScaleHeight     =   1215
   ScaleWidth      =   4335
   StartUpPosition =   3  'Windows Default
   Begin VB.CommandButton cmdPay 
      Caption         =   "&Weekly pay"
      Default         =   -1  'True
      Height          =   495
      Left            =   240
      TabIndex        =   0
      Top             =   360
      Width           =   1575
   End
   Begin VB.Label lblPay 
      Height          =   255
      Left            =   2040
      TabIndex        =   1
      Top             =   480
      Width           =   2055
   End
End
Attribute VB_Name = "frmMain"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
' The main window. Its event procedures are the outermost level: they report.
Option Explicit

Private Sub cmdPay_Click()
    On Error GoTo Failed
    Dim payroll As CPayroll
    Set payroll = New CPayroll
    lblPay.Caption = Format$(payroll.WeeklyPay(40), "Currency")
    Exit Sub
Failed:
    ' Without rates.txt the box shows error 53 and the call stack
    '      modMain ReadRate
    '      CPayroll WeeklyPay
    '      frmMain cmdPay_Click
    gErrors.PushReport "frmMain", "cmdPay_Click"
End Sub
