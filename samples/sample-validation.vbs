' sample-validation.vbs - a routine run as a rules validation.
'
' `scripts/qxvhost run samples/sample-validation.vbs --validate` opens a rules
' validation on the rules object, runs the routine once without a data
' unit, and closes it: each call checks its arguments but reads and writes
' no cell, and the cells QX.SupportsTran names are handed to the host in a
' rules-information object, which the host prints.
Option Explicit

Sub Transactions()
    ' Checked, not written: the validation has no data unit.
    QX.Exp "A#Forecast = A#Sales * 1.1"
    QX.SupportsTran "S#Budget.A#ICReceivables"
    QX.SupportsTran "S#Actual.Y#2025.E#Germany.A#Sales.C1#Widgets"
    QX.SupportsTran "A#ICPayables"
End Sub
