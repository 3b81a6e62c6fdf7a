' validate-clean.vbs - a rule file that the rule-file check passes without a finding.
'
' Check it with `qxvhost validate samples/validate-clean.vbs`. The check reads
' every call of QX. whose name it knows and checks its quoted arguments
' against the sample application; the rest of VBScript it leaves alone.
Option Explicit

Sub Calculate()
    Dim dSales, dUnits, bNoData, lBase
    ' Cells read by POV strings of members the application has.
    dSales = QX.GetCell("A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None")
    dUnits = QX.GetCellNoData("A#Units.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None", bNoData)

    ' Member labels of the dimension each function asks about.
    If QX.Account.IsBase("GrossMargin", "Sales") And QX.Custom1.IsChild("TotalProducts", "Gadgets") Then
        REM Arguments of a written cell are quoted, so the check can make the call.
        QX.SetDataWithPOV "W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", "1500", "False"
    End If
    ' A statement: its destination and operand are checked as a run would check them.
    QX.Exp "A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None = A#OpEx.I#[ICP None].C1#None.C2#None.C3#None.C4#None"
    lBase = QX.Entity.NumBase("Group") + QX.Period.NumBase("Q1")   ' an apostrophe starts a note: QX.Nothing("x")
    x = QX.Node.PCon("@POV") + QX.Currency.Scale("EUR")
End Sub
