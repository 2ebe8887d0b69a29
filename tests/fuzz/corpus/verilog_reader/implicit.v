module pipe (clk, a, y);
input clk;
input [1:0] a;
output y;
wire vdd = 1'b1;
wire gnd = 1'b0;
BUFX4 BUFX4_1 ( .A(a[0]), .Y(a_0_bF_buf3_) );
NAND2X1 g ( .A(a_0_bF_buf3_), .B(vdd), .Y(y) );
endmodule
