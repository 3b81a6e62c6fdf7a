' validate-clean.vbs - a rule file that the rule-file check passes without a finding.
'
' Check it with `scripts/qxvhost validate samples/validate-clean.vbs`. The check reads
' the file's statements as VBScript does (a line ending in " _" goes on on the
' next, ":" joins statements, a one-line If holds its own) and checks every
' call of QX. whose name it knows: its quoted, number and True/False
' arguments against the sample application; the rest of VBScript it leaves
' alone. The writing and declaring calls are checked by making them, without
' a data unit or a source record: what those would give the call in a run is
' not judged.
Option Explicit

Sub Calculate()
    Dim dSales, dUnits, bNoData, lBase, x
    ' Cells read by POV strings of members the application has.
    dSales = QX.GetCell("A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None")
    dUnits = QX.GetCellNoData("A#Units.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None", _
                              bNoData)

    ' Member labels of the dimension each function asks about.
    If QX.Account.IsBase("GrossMargin", "Sales") And QX.Custom1.IsChild("TotalProducts", "Gadgets") Then
        REM A written cell's value may be a number, as the script passes it.
        QX.SetDataWithPOV "W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", 1500.5, False
    End If
    If dSales = 0 Then QX.Clear "A#Forecast.C1#Widgets" Else QX.Exp "A#Forecast.C1#Widgets = A#Sales.C1#Widgets * 1.1"
    ' A statement: its destination and operand are checked as a run would check them.
    QX.Exp _
        "A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None = A#OpEx.I#[ICP None].C1#None.C2#None.C3#None.C4#None"
    QX.Exp "A#Forecast.C1#Widgets = A#Sales.C1#Widgets * 1.1 - A#COGS.C1#Widgets" : REM QX.Nothing("x")
    lBase = QX.Entity.NumBase("Group") + QX.Period.NumBase("")   ' an apostrophe starts a note: QX.Nothing("x")
    x = QX.Node.PCon("@POV") + QX.Currency.Scale("EUR")
    x = QX.Node.List("@POV", "[Children]", "@POV")
    ' Lists of the member-list script and keyword lists.
    x = QX.Entity.SumFromList("A#Sales.C1#Widgets", "Regions") + _
        QX.Entity.SumFromBase("A#Sales.C1#Widgets", "Group")
    x = QX.Account.List("", "PLAccounts") : x = QX.Custom1.List("TotalProducts", "[Base]")
End Sub

Sub Translate()
    ' Rates by rate account; the source and the second rate may be left empty.
    QX.Trans "A#Sales.C1#Widgets", "", _
             "A#AvgRate", ""
    QX.TransPeriodic "A#Sales.C1#Widgets", "A#Sales", "A#AvgRate", "A#Price.C1#Widgets"
    x = QX.GetRate("A#AvgRate")
    QX.DefaultTranslate 1.088, 1.1, True, False
End Sub

Sub Allocate()
    ' One statement for each base entity of Group.
    QX.DistributeBase "Group", "A#Forecast.C1#Widgets", "A#Sales.C1#Widgets * 1.1"
    ' Corporate's rent spread over the base entities of Group, the rest into the plug.
    QX.Alloc "A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", "E#Group.A#RentAlloc", "[Base]", _
             "A#Headcount * 0.5", "A#RentOffset"
End Sub

Sub Consolidate()
    ' Factors are numbers; what the destination leaves open comes from the
    ' source record in a run.
    QX.Con "", 0.8, "Proportion"
    QX.Con "A#Sales", 1, "" : QX.Con "V#[Elimination]", -1, "ICElim"
    QX.Con "E#Germany.V#[Elimination].A#ICPlug.I#France", 0.8, "Elimination plug"
End Sub

Sub NoInput()
    QX.NoInput "A#GrossMargin.C1#Widgets"
End Sub

Sub Input()
    QX.Input "E#Group.A#Headcount"
End Sub

Sub Dynamic()
    ' A check has no period: the numbers of the current one count 0.
    QX.Dynamic "W#Periodic.A#GrossMarginPct = A#GrossMargin / A#Sales / QX.Period.Number()"
    QX.Dynamic "A#GrossMarginPct = A#GrossMargin / A#Sales * QX.Period.NumBase()"
End Sub

Sub Transactions()
    QX.SupportsTran "S#Actual.Y#2025.E#Germany.A#Sales.C1#Widgets"
End Sub
