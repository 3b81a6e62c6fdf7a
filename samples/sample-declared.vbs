' sample-declared.vbs - routines that write no data but name cells to the host.
'
' After each routine the host reads its list back through the rules object
' and empties it: `scripts/qxvhost run samples/sample-declared.vbs --routine NoInput`
' prints the calculated cells, `--routine Input` the input cells,
' `--routine Dynamic` the dynamic cells with their formulas and
' `--routine Transactions` the cells that take intercompany transaction
' detail. scripts/run-sample runs all four.
Option Explicit

Sub NoInput()
    ' Cells the rules calculate, which users cannot enter: every data unit's Widgets margin,
    ' and East's net income in Actual 2025.
    QX.NoInput "A#GrossMargin.C1#Widgets"
    QX.NoInput "S#Actual.Y#2025.E#East.A#NetIncome"
End Sub

Sub Input()
    ' Cells that take input although they would be calculated: headcount at the group.
    QX.Input "E#Group.A#Headcount"
    QX.Input "A#Forecast.C1#TotalProducts"
End Sub

Sub Dynamic()
    ' The host works these out from the formula, stored as written.
    QX.Dynamic "A#GrossMarginPct = A#GrossMargin / A#Sales * 100"
    QX.Dynamic "W#Periodic.A#GrossMarginPct = A#GrossMargin / A#Sales / QX.Period.Number()"
End Sub

Sub Transactions()
    ' Base entities and base accounts only; Actual and the intercompany accounts both carry
    ' the transaction flag, which is refused together, so the receivables are named in Budget.
    QX.SupportsTran "S#Budget.A#ICReceivables"
    QX.SupportsTran "S#Actual.Y#2025.E#Germany.A#Sales.C1#Widgets"
End Sub
