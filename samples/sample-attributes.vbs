' sample-attributes.vbs - questions about the sample application's members and settings.
'
' Run it with `scripts/qxvhost run samples/sample-attributes.vbs`: the host prints each
' answer on the line of its call. The attributes come from sample-metadata.txt
' and the hierarchies of the sample application. An empty label stands for the
' object's current member, which is none outside a consolidation loop.
Option Explicit

Sub Calculate()
    ' Accounts
    QX.Account.AccountType "Sales"
    QX.Account.AccountTypeID "ICPayables"
    QX.Account.IsCalculated "NetIncome"
    QX.Account.IsICP "ICReceivables"
    QX.Account.PlugAcct "ICReceivables"
    QX.Account.C1Top "Sales"
    QX.Account.C2Top "AvgRate"
    QX.Account.ICPTopMember "ICPayables"
    QX.Account.Decimal "AvgRate"
    QX.Account.UD1 "Sales"
    QX.Account.XBRLTags "COGS"
    QX.Account.SecurityClass "Headcount"
    QX.Account.SubmissionGroup "ICPlug"
    QX.Account.NumBase "NetIncome"
    QX.Account.IsBase "NetIncome", "Tax"

    ' Custom members and intercompany partners
    QX.Custom1.NumChild "TotalProducts"
    QX.Custom1.IsChild "TotalProducts", "Gadgets"
    QX.Custom2.SwitchSign "Opening"
    QX.Custom2.UD1 "Closing"
    QX.ICP.SubmissionGroup "France"

    ' Views, application settings and currencies
    QX.View.IDFromMember "YTD"
    QX.AppSettings.Currency
    QX.AppSettings.RateForBalance
    QX.AppSettings.PVAForFlow
    QX.AppSettings.ValidationAccountEx 2
    QX.Currency.Scale "GBP"
    QX.Currency.Scale ""
End Sub
