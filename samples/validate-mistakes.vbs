' validate-mistakes.vbs - a rule file with one mistake of each kind the
' rule-file check finds in its arguments and calls.
'
' Check it with `scripts/qxvhost validate samples/validate-mistakes.vbs`: each finding
' names the line its statement starts on, and the host exits with 1 because
' some are errors.
Option Explicit

Sub Dynamic()
    ' A dynamic cell is a base account's.
    QX.Dynamic "A#GrossMargin = A#Sales - A#COGS"
End Sub

Sub Calculate()
    ' An account the application does not have, in a POV.
    x = QX.GetCell("A#Sale.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None")
    ' A member label the dimension does not have.
    x = QX.Account.UD1("Sale")
    ' A label of another dimension: Opening is a Custom2 member.
    x = QX.Custom1.IsBase("TotalProducts", "Opening")
    ' A variable: only the running rules know its value (information, no error).
    x = QX.GetCell(sPOV)
    ' A member list that does not exist.
    x = QX.Entity.SumFromList("A#Sales", "Region")
    ' Too many arguments, too few, and a quote left open.
    x = QX.GetCell("A#Sales", "A#Units")
    x = QX.GetCellNoData("A#Sales")
    x = QX.GetCell("A#Sales)
    ' A parent account is no destination for a write.
    QX.SetDataWithPOV "A#GrossMargin.I#[ICP None].C1#None.C2#None.C3#None.C4#None", "1", "False"
    ' A value written as a number is passed as the script passes it: the misspelt account is found.
    QX.SetDataWithPOV "W#YTD.A#Rnet.I#[ICP None].C1#None.C2#None.C3#None.C4#None", 1500.5, False
    ' A value in a variable: the call is made with 0 in its place, so the POV beside it is still checked.
    QX.SetDataWithPOV "W#YTD.A#Rnet.I#[ICP None].C1#None.C2#None.C3#None.C4#None", dRent, False
    ' A parent account is no destination of a statement either.
    QX.Exp "A#GrossMargin = 5"
    ' A statement continued on the next line: found on the line it starts on.
    x = QX.GetCell( _
        "A#Sale.C1#Widgets")
    ' Statements joined by a colon are checked one by one, and a one-line If holds two.
    QX.Clear "A#Forecast" : QX.Clear "A#Forcast"
    If x > 0 Then QX.Clear "A#Forecast" Else QX.Clear "A#Forcast"
    ' REM starts a comment only as a word of its own: this line is checked.
    Remainder = QX.GetCell("A#Remainder")
    ' A list of another dimension: Regions is a list of entities.
    x = QX.Account.List("", "Regions")
    ' An operator without its operand.
    QX.Exp "A#Forecast = A#Sales * "
    ' The view's period number belongs to Dynamic alone, also after a QX.Dynamic above.
    QX.Exp "A#Forecast = A#Sales * QX.View.PeriodNumber()"
End Sub

Sub Translate()
    ' A rate account misspelt, and a rate asked of an account that holds none.
    QX.Trans "A#Sales.C1#Widgets", "", "A#AvgRat", ""
    x = QX.GetRate("A#Sales")
End Sub

Sub Allocate()
    ' An entity the application does not have, and a plug into a parent account.
    QX.DistributeBase "Nowhere", "A#Forecast", "A#Sales"
    QX.Alloc "A#Rent", "E#Group.A#RentAlloc", "[Base]", "0.5", "A#GrossMargin"
End Sub

Sub Consolidate()
    ' A parent custom member takes no amount.
    QX.Con "A#Sales.C1#TotalProducts", "1", ""
    ' A factor written as a number is passed as the script passes it: the misspelt account is found.
    QX.Con "A#Nowhere", 0.8, ""
End Sub

Sub NoInput()
    QX.NoInput "P#Nope"
End Sub

Sub Transactions()
    ' Transactions are kept for base entities only.
    QX.SupportsTran "E#Group.A#ICReceivables"
End Sub

Sub Statements()
    ' Parentheses nested deeper than the component reads them.
    QX.Exp "A#Forecast = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((A#Sales))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"
    ' A doubled quote is one quote in the statement: it may stand in a label, not where an operand begins.
    QX.Exp "A#""Forecast"" = 5"
    QX.Exp "A#Forecast = ""A#Sales"" * 2"
    ' A POV whose items run into each other, a function no expression knows, a number beyond an amount's range.
    QX.Clear "A#Sales A#COGS"
    QX.Exp "A#Forecast = ABS(A#Sales)"
    QX.Exp "A#Forecast = 1e309"
    ' A method the rules object does not have.
    QX.Exq "A#Forecast = 5"
End Sub
